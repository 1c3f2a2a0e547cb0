# Sourced by build.sh and test.sh: the build folder, build/ or the
# sanitizer's own (MOVRANO_SANITIZE=address or thread).
case "${MOVRANO_SANITIZE:-}" in
  "") build_folder=build ;;
  address) build_folder=build-asan ;;
  thread) build_folder=build-tsan ;;
  *)
    echo "MOVRANO_SANITIZE is address, thread or unset, not $MOVRANO_SANITIZE" >&2
    exit 2
    ;;
esac
