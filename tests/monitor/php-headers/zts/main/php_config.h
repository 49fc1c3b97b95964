/* main/php_config.h of a PHP built with --enable-zts (the lines that matter) */
#define ZEND_DEBUG 0
#define ZTS 1
