# Writes the default signature catalogue with the program's own `catalog add`, so the
# binary file is never edited by hand. Run as: cmake -DQUILLON=... -DOUTPUT=... -P this
# One record per line: the arguments after `quillon catalog add FILE`, split at "|".
# The approximate size is each type's largest: a find is never read further.
# Records of one signature family go most specific first: the first that matches wins.
set(records
  "--ext|jpg|--start|FF,D8,FF|--end|FF,D9|--approx|52428800|--category|Pictures"
  "--ext|png|--start|89,50,4E,47,0D,0A,1A,0A|--end|49,45,4E,44,AE,42,60,82|--approx|52428800|--category|Pictures"
  "--ext|gif|--start|47,49,46,38,2A,61|--end|00,3B|--approx|20971520|--category|Pictures"
  # "BM", the file size at 2 (the whole file), then four reserved zero bytes.
  "--ext|bmp|--start|42,4D,2A,2A,2A,2A,00,00,00,00|--size-offset|2|--size-bytes|4|--includes-header|--approx|104857600|--category|Pictures"
  # Canon's CR2 is a TIFF whose header goes on with "CR"; NEF, ARW and DNG are named by their tags.
  "--ext|cr2|--start|49,49,2A,00,10,00,00,00,43,52|--approx|209715200|--category|Pictures"
  "--ext|tif|--start|49,49,2A,00|--approx|209715200|--category|Pictures"
  "--ext|tif|--start|4D,4D,00,2A|--approx|209715200|--category|Pictures"
  # RIFF with the form "WEBP".
  "--ext|webp|--start|52,49,46,46,2A,2A,2A,2A,57,45|--size-offset|4|--size-bytes|4|--header-size|8|--approx|52428800|--category|Pictures"
  # ISO media files whose brand is an image ("ftypheic", "ftypmif1") before the movies.
  "--ext|heic|--start|66,74,79,70,68,65,69|--start-offset|4|--approx|104857600|--category|Pictures"
  "--ext|heic|--start|66,74,79,70,6D,69,66,31|--start-offset|4|--approx|104857600|--category|Pictures"
  "--ext|psd|--start|38,42,50,53,00|--approx|524288000|--category|Pictures"
  "--ext|pdf|--start|25,50,44,46,2D|--end|25,25,45,4F,46|--approx|104857600|--category|Documents"
  "--ext|rtf|--start|7B,5C,72,74,66|--approx|52428800|--category|Documents"
  # OLE2 compound files: Word, Excel and PowerPoint 97-2003.
  "--ext|ole|--start|D0,CF,11,E0,A1,B1,1A,E1|--approx|209715200|--category|Documents"
  # Office Open XML documents are zip archives too. The end record's first 10 bytes.
  "--ext|zip|--start|50,4B,03,04|--end|50,4B,05,06,2A,2A,2A,2A,2A,2A|--approx|209715200|--category|Archives"
  "--ext|7z|--start|37,7A,BC,AF,27,1C|--approx|2147483647|--category|Archives"
  "--ext|rar|--start|52,61,72,21,1A,07|--approx|2147483647|--category|Archives"
  "--ext|gz|--start|1F,8B,08|--approx|1073741824|--category|Archives"
  # RIFF: the size at 4 counts what follows the 8-byte chunk header.
  "--ext|wav|--start|52,49,46,46,2A,2A,2A,2A,57,41|--size-offset|4|--size-bytes|4|--header-size|8|--approx|2147483647|--category|Audio and video"
  "--ext|avi|--start|52,49,46,46,2A,2A,2A,2A,41,56|--size-offset|4|--size-bytes|4|--header-size|8|--approx|2147483647|--category|Audio and video"
  "--ext|mp3|--start|49,44,33|--approx|52428800|--category|Audio and video"
  # "ftyp" at 4: MP4, MOV, 3GP (named by the brand that follows).
  "--ext|mp4|--start|66,74,79,70|--start-offset|4|--approx|2147483647|--category|Audio and video"
  # EBML: Matroska and WebM.
  "--ext|mkv|--start|1A,45,DF,A3|--approx|2147483647|--category|Audio and video"
  "--ext|flac|--start|66,4C,61,43|--approx|524288000|--category|Audio and video"
  # An Ogg stream's first page: version 0, "beginning of stream".
  "--ext|ogg|--start|4F,67,67,53,00,02|--approx|524288000|--category|Audio and video"
  # "SQLite format 3": its page size and count give the length.
  "--ext|db|--start|53,51,4C,69,74,65,20,66,6F,72|--approx|2147483647|--category|Databases"
  # E-mail messages start with one of the header fields mail programs write first.
  "--ext|eml|--start|52,65,74,75,72,6E,2D,50,61,74|--approx|52428800|--category|Mail"
  "--ext|eml|--start|52,65,63,65,69,76,65,64,3A,20|--approx|52428800|--category|Mail"
  "--ext|eml|--start|44,65,6C,69,76,65,72,65,64,2D|--approx|52428800|--category|Mail"
  "--ext|eml|--start|4D,65,73,73,61,67,65,2D,49,44|--approx|52428800|--category|Mail"
  "--ext|eml|--start|4D,49,4D,45,2D,56,65,72,73,69|--approx|52428800|--category|Mail"
  "--ext|eml|--start|46,72,6F,6D,3A,20|--approx|52428800|--category|Mail"
  "--ext|eml|--start|44,61,74,65,3A,20|--approx|52428800|--category|Mail"
  "--ext|pst|--start|21,42,44,4E|--approx|2147483647|--category|Mail"
  # "MZ" and the bytes every linker's DOS stub starts with.
  "--ext|exe|--start|4D,5A,90,00|--approx|524288000|--category|Programs"
)

set(partial "${OUTPUT}.partial")
file(REMOVE "${partial}")
foreach(record IN LISTS records)
  string(REPLACE "|" ";" words "${record}")
  execute_process(COMMAND "${QUILLON}" catalog add "${partial}" ${words}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "quillon catalog add failed for: ${record}")
  endif()
endforeach()
file(RENAME "${partial}" "${OUTPUT}")
