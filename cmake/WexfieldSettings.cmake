# Build-time settings of the kit and the app. The defaults suit a development machine
# running the stand-in time service on loopback; a production build overrides them on
# the cmake command line (-DWX_WEB_DOMAIN=...).
set(WX_LOG_SUBSYSTEM "dev.wexfield.kit" CACHE STRING "Log subsystem of the kit (reverse-DNS)")
set(WX_WEB_DOMAIN "127.0.0.1" CACHE STRING
  "The maker's web domain: deep-link hosts and the service cookies removed at sign-out")
set(WX_SERVICE_PORT "47615" CACHE STRING "Loopback port of the stand-in time service in development runs")
set(TALLYWORTH_SERVICE_BASE_URL "http://127.0.0.1:${WX_SERVICE_PORT}/" CACHE STRING "Time service base URL")
set(TALLYWORTH_BUNDLE_ID "dev.tallyworth.app" CACHE STRING "The app's bundle identifier (reverse-DNS)")
set(TALLYWORTH_APP_GROUP_ID "dev.wexfield.suite" CACHE STRING "The suite's app-group identifier (reverse-DNS)")
