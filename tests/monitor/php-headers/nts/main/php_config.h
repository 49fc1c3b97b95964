/* main/php_config.h of a PHP built without thread safety (the lines that matter) */
#define ZEND_DEBUG 0
/* #undef ZTS */
