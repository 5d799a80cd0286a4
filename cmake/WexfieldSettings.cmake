# Build-time settings of the kit and the app. A production build overrides them
# on the cmake command line (-DWX_LOG_SUBSYSTEM=...).
set(WX_LOG_SUBSYSTEM "dev.wexfield.kit" CACHE STRING "Log subsystem of the kit (reverse-DNS)")
