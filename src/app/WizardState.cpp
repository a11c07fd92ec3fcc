// What one wizard screen hands to the next.
#include "app/WizardState.h"

#include "disk/openImage.h"

namespace quillon {

readWriteInterface* WizardState::reopenImage(WorkerHost& host) {
    if (!imageChosen) return currentReader.get();
    currentReader.reset();
    ++readerSerial;
    currentReader = openImage(imagePath, host);
    return currentReader.get();
}

}  // namespace quillon
