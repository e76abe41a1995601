// The program's own dialogs and toolbar icons are compiled into this library (see
// CMakeLists.txt); this file only gives the library a translation unit of its own.
namespace orvel {
int OwnResourcesAnchor() {
    return 0;
}
}  // namespace orvel
