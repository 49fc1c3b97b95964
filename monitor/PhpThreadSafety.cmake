# Refuses a thread-safe (ZTS) PHP: the monitor keeps its request state per
# process (one debugged request at a time), which is wrong where several
# threads of one process run requests. Reads main/php_config.h in the
# include directories given; usable from a project and as a script
# (cmake -DPHP_INCLUDE_DIRS="dir;dir" -P PhpThreadSafety.cmake).
function(vantrel_refuse_thread_safe_php include_dirs)
  foreach(dir ${include_dirs})
    if(EXISTS "${dir}/main/php_config.h")
      file(STRINGS "${dir}/main/php_config.h" _zts REGEX "^#define ZTS 1")
      if(_zts)
        message(FATAL_ERROR "Vantrel needs a PHP built without thread safety (NTS), and the PHP of "
                            "${dir} is thread-safe (ZTS): install an NTS build (Debian's php8.2-dev is one).")
      endif()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "main/php_config.h is not in the PHP include directories (${include_dirs}): "
                      "php-config does not name a PHP whose headers are installed")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vantrel_refuse_thread_safe_php("${PHP_INCLUDE_DIRS}")
endif()
