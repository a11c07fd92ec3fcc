// Message boxes of the wizard: the application title as caption, the information
// icon, or Yes and No with the icon asked for.
#pragma once

#include "base/MessageService.h"

namespace quillon {

class QtMessageService : public MessageService {
public:
    void information(const std::string& text) override;
    bool question(const std::string& text, Icon icon, Answer preset) override;
};

}  // namespace quillon
