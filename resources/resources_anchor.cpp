// The resources of this library are compiled in by qt_add_resources; this file gives the library a body.
namespace aur_resources_anchor {
int anchor = 0;
}
