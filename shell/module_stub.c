/* The module's own translation unit; all its code comes from the core archive. */
typedef int tidepool_module_unit;
