# The machine and everything above it speak to the host only through platform/host/: no source
# outside it (and outside the programs that are host programs themselves: the command
# interpreter, the JMODEM adapter, the demo's line, tests and benchmarks) includes a system
# header of the host. Run as `cmake -DROOT=<source tree> -P CheckHostHeaders.cmake`.
set(guest_folders launcher serial files farstr platform/core platform/bios platform/dos
    platform/ems platform/devices)
set(host_header
    "#[ \t]*include[ \t]*<(unistd|termios|term|curses|ncurses|spawn|poll|fcntl|signal|dirent|pthread|langinfo|errno|dlfcn|pty|utmp|sched|syslog|pwd|grp)\\.h>|#[ \t]*include[ \t]*<(sys|linux|asm|bits)/")
set(offenders "")
set(sources "")
foreach(folder ${guest_folders})
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  list(APPEND sources ${found})
endforeach()
# The interfaces the machine uses are read by it; their host implementations beside them are not.
file(GLOB interfaces ${ROOT}/platform/host/interfaces/*.h)
list(APPEND sources ${interfaces})
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "${host_header}")
  if(lines)
    file(RELATIVE_PATH shown ${ROOT} ${source})
    list(APPEND offenders "${shown}: ${lines}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "host headers above platform/host/:\n  ${shown}")
endif()
