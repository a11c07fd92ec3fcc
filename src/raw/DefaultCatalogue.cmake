# Writes the default signature catalogue with the program's own `catalog add`, so the
# binary file is never edited by hand. Run as: cmake -DQUILLON=... -DOUTPUT=... -P this
# One record per line: the arguments after `quillon catalog add FILE`, split at "|".
set(records
  "--ext|jpg|--start|FF,D8,FF|--end|FF,D9|--approx|20971520|--category|Pictures"
  "--ext|png|--start|89,50,4E,47,0D,0A,1A,0A|--end|49,45,4E,44,AE,42,60,82|--approx|20971520|--category|Pictures"
  "--ext|gif|--start|47,49,46,38,2A,61|--end|00,3B|--approx|10485760|--category|Pictures"
  # "BM", the file size at 2 (the whole file), then four reserved zero bytes.
  "--ext|bmp|--start|42,4D,2A,2A,2A,2A,00,00,00,00|--size-offset|2|--size-bytes|4|--includes-header|--approx|104857600|--category|Pictures"
  "--ext|pdf|--start|25,50,44,46,2D|--end|25,25,45,4F,46|--approx|104857600|--category|Documents"
  # Office Open XML documents are zip archives too. The end record's first 10 bytes.
  "--ext|zip|--start|50,4B,03,04|--end|50,4B,05,06,2A,2A,2A,2A,2A,2A|--approx|209715200|--category|Archives"
  # RIFF: the size at 4 counts what follows the 8-byte chunk header.
  "--ext|wav|--start|52,49,46,46,2A,2A,2A,2A,57,41|--size-offset|4|--size-bytes|4|--header-size|8|--approx|2147483647|--category|Audio and video"
  "--ext|avi|--start|52,49,46,46,2A,2A,2A,2A,41,56|--size-offset|4|--size-bytes|4|--header-size|8|--approx|2147483647|--category|Audio and video"
  "--ext|mp3|--start|49,44,33|--approx|8388608|--category|Audio and video"
  # "SQLite for(mat 3)": the page count is big-endian, so the size is approximate.
  "--ext|db|--start|53,51,4C,69,74,65,20,66,6F,72|--approx|10485760|--category|Databases"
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
