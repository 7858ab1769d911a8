# Sourced by the build scripts: lets ccache serve a clone of this repository
# in any folder from the objects that another clone compiled. The compiler's
# arguments are made relative to the repository, and the working directory
# is left out of the hash (debug paths are relative already, see
# CMakeLists.txt).
repo=${repo:?}
export CCACHE_BASEDIR="$repo"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
