# The program's rooms, lowest first, each with the rooms its sources may include ("room: rooms").
# The one table of what may use what: a room's layer links exactly the layers of the rooms it
# names, and the test Layers.RoomsIncludeOnlyWhatTheTableAllows holds every quoted include to it.
# A room names only rooms above it here, so no two rooms can include each other, not even
# through a third. A room is one folder; a folder below it is a room of its own.
set(VARLISK_ROOMS
  "platform/host/interfaces:"
  "platform/host/memory:"
  "platform/host/cp437:"
  "platform/host/text:"
  "platform/host/signals:"
  "platform/host/tty:"
  "platform/host/files: platform/host/cp437 platform/host/text"
  "platform/host/process: platform/host/signals"
  "platform/host/serial: platform/host/interfaces platform/host/process platform/host/signals
      platform/host/text platform/host/tty"
  "platform/host/terminal: platform/host/cp437 platform/host/files platform/host/interfaces
      platform/host/signals platform/host/text platform/host/tty"
  "platform/core: platform/host/interfaces platform/host/memory"
  "platform/dos: platform/core platform/host/files platform/host/interfaces platform/host/process"
  "platform/ems: platform/core"
  "platform/bios: platform/core platform/host/interfaces"
  "platform/devices: platform/core platform/host/interfaces platform/host/serial"
  "farstr: platform/core platform/dos platform/ems"
  "serial: platform/core platform/devices platform/dos"
  "files: platform/core platform/dos"
  "launcher/console: platform/bios platform/core platform/dos platform/host/interfaces
      platform/host/process platform/host/terminal"
  "launcher: farstr files launcher/console platform/bios platform/core platform/devices platform/dos
      platform/host/files platform/host/interfaces platform/host/process platform/host/terminal
      platform/host/text serial"
  "command: platform/core platform/host/files platform/host/process platform/host/signals
      platform/host/terminal platform/host/text"
  "tools/jmodem: platform/host/files platform/host/process platform/host/serial
      platform/host/terminal platform/host/text platform/host/tty"
)

# The folders that hold the program's rooms: every folder of sources below them is a room.
set(VARLISK_ROOM_TOPS platform farstr serial files launcher command tools)

# Sets <prefix>_NAMES to the rooms, lowest first, and <prefix>_USES_<room> (a room's "/" as "_")
# to the rooms it may include.
function(varlisk_read_rooms prefix)
  set(names "")
  foreach(entry IN LISTS VARLISK_ROOMS)
    string(REGEX REPLACE "[ \t\n]+" " " entry "${entry}")
    string(FIND "${entry}" ":" colon)
    string(SUBSTRING "${entry}" 0 ${colon} room)
    math(EXPR after "${colon} + 1")
    string(SUBSTRING "${entry}" ${after} -1 uses)
    string(STRIP "${uses}" uses)
    separate_arguments(uses UNIX_COMMAND "${uses}")
    list(APPEND names ${room})
    string(REPLACE "/" "_" key "${room}")
    set(${prefix}_USES_${key} ${uses} PARENT_SCOPE)
  endforeach()
  set(${prefix}_NAMES ${names} PARENT_SCOPE)
endfunction()

# The library of a room: varlisk_ and its last folder, the host's rooms prefixed host_
# (platform/host/files: varlisk_host_files; files: varlisk_files; launcher/console:
# varlisk_console).
function(varlisk_room_library room out)
  get_filename_component(last ${room} NAME)
  if(room MATCHES "^platform/host/")
    set(${out} varlisk_host_${last} PARENT_SCOPE)
  else()
    set(${out} varlisk_${last} PARENT_SCOPE)
  endif()
endfunction()
