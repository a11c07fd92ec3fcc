// The engine that parses a volume of a given kind.
#include "fs/EngineFactory.h"

#include "fs/ext2/ext2Class.h"
#include "fs/fat/Fat12Class.h"
#include "fs/fat/Fat16Class.h"
#include "fs/fat/Fat32Class.h"
#include "fs/fat/Fat64Class.h"
#include "fs/hfsplus/HFSP.h"
#include "fs/ntfs/ntfs.h"

namespace quillon {

// The context is moved into the one engine built; kinds without a case, FsKind::Unknown among
// them, give null.
std::unique_ptr<RecoveryEngine> makeEngine(FsKind kind, EngineContext context) {
    switch (kind) {
        case FsKind::NTFS: return std::make_unique<ntfs>(std::move(context));
        case FsKind::FAT32: return std::make_unique<Fat32Class>(std::move(context));
        case FsKind::FAT16: return std::make_unique<Fat16Class>(std::move(context));
        // FAT12 gets an engine although readAllocationMap keeps no map for it.
        case FsKind::FAT12: return std::make_unique<Fat12Class>(std::move(context));
        // exFAT volumes are parsed by Fat64Class.
        case FsKind::exFAT: return std::make_unique<Fat64Class>(std::move(context));
        case FsKind::Ext: return std::make_unique<ext2Class>(std::move(context));
        case FsKind::HFSPlus: return std::make_unique<HFSP>(std::move(context));
        default: return nullptr;
    }
}

}  // namespace quillon
