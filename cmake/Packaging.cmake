# Debian packages made by CPack: quillon (the command line, without Qt) and, when the
# wizard is built, quillon-wizard. Dependencies are computed by dpkg-shlibdeps.
#   cpack --config build/CPackConfig.cmake -B build/packages
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "The Quillon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET quillon-wizard)
  list(APPEND CPACK_COMPONENTS_ALL wizard)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quillon)
set(CPACK_COMPONENT_CLI_DESCRIPTION
"recover files from virtual hard-disk images
Quillon opens a virtual hard-disk image read-only (VHD, VHDX, VDI, VMDK,
QCOW2, E01 or a raw disk image), finds the volumes on the disk inside it, and
lists and saves their files, deleted ones too: NTFS, FAT12, FAT16, FAT32,
exFAT, ext2, ext3, ext4 and HFS+. Damaged volumes are rebuilt from what is
left of them, and files are found by their signatures where no file system is
left.
.
This package holds the quillon command line. Its listings can be written as
body files for timeline tools.")

set(CPACK_DEBIAN_WIZARD_PACKAGE_NAME quillon-wizard)
set(CPACK_DEBIAN_WIZARD_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_WIZARD_PACKAGE_DEPENDS "quillon (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WIZARD_DESCRIPTION
"desktop wizard to recover files from virtual hard-disk images
Quillon opens a virtual hard-disk image read-only, finds the volumes on the
disk inside it, and lists and saves their files, deleted ones too.
.
This package holds quillon-wizard, the desktop program that walks through
the recovery one screen at a time: choosing the image, finding its volumes,
reading one and saving the files ticked in its folder tree.")

include(CPack)
