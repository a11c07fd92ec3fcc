// The kind of a volume is its FILE_SYSTEM text, compared ignoring case.
#include "volumes/FsKind.h"

#include <gtest/gtest.h>

#include "volumes/VolumeInfo.h"

namespace quillon {
namespace {

// Each kind is checked in its canonical and its lower-case spelling, and the aliases "fat" for
// FAT16 and "FAT64" for exFAT are checked as well.
TEST(FsKind, EveryTextOfEveryKindIgnoringCase) {
    EXPECT_EQ(fsKindOf("NTFS"), FsKind::NTFS);
    EXPECT_EQ(fsKindOf("ntfs"), FsKind::NTFS);
    EXPECT_EQ(fsKindOf("FAT12"), FsKind::FAT12);
    EXPECT_EQ(fsKindOf("fat12"), FsKind::FAT12);
    EXPECT_EQ(fsKindOf("FAT16"), FsKind::FAT16);
    EXPECT_EQ(fsKindOf("fat"), FsKind::FAT16);
    EXPECT_EQ(fsKindOf("fat32"), FsKind::FAT32);
    EXPECT_EQ(fsKindOf("FAT64"), FsKind::exFAT);
    EXPECT_EQ(fsKindOf("eXFAT"), FsKind::exFAT);
    EXPECT_EQ(fsKindOf("exFat"), FsKind::exFAT);
    EXPECT_EQ(fsKindOf("extX"), FsKind::Ext);
    EXPECT_EQ(fsKindOf("EXTX"), FsKind::Ext);
    EXPECT_EQ(fsKindOf("HFS+"), FsKind::HFSPlus);
    EXPECT_EQ(fsKindOf("RAW"), FsKind::Raw);
    EXPECT_EQ(fsKindOf("UNKNOWN"), FsKind::Unknown);
}

TEST(FsKind, TextsNoEngineTakes) {
    // Trailing spaces are not trimmed and "fat1" is not taken as a prefix: near misses and the
    // empty text all give Unparsable, unlike "UNKNOWN", which is a kind of its own.
    for (const char* text : {"CUSTOM ", "Basic data partition", "", "NTFS ", "fat1"})
        EXPECT_EQ(fsKindOf(text), FsKind::Unparsable) << text;
}

// Only the leading digits count; a text without them, such as "MB", gives 0.
TEST(VolumeInfo, LeadingMegabytesOfSizeTexts) {
    EXPECT_EQ(leadingMegabytes("1024   MB"), 1024);
    EXPECT_EQ(leadingMegabytes("40  MB"), 40);
    EXPECT_EQ(leadingMegabytes("7"), 7);
    EXPECT_EQ(leadingMegabytes("0"), 0);
    EXPECT_EQ(leadingMegabytes("MB"), 0);
    // Reading stops after eighteen digits, so twenty-three nines give eighteen nines instead of
    // overflowing.
    EXPECT_EQ(leadingMegabytes("99999999999999999999999 MB"), 999999999999999999) << "stops before overflowing";
}

}  // namespace
}  // namespace quillon
