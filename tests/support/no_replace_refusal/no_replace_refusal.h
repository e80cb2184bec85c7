#pragma once

namespace testing_support {

// A file system without the exclusive rename (some network and FUSE file systems) for the program that links
// this: while an object lives, renameat2 with RENAME_NOREPLACE fails with EINVAL, as the kernel answers
// there, and each refusal is counted. Other renames (Qt's own come through renameat2 too) go on as ever. Any
// thread; one at a time.
class NoReplaceRefusal
{
public:
    explicit NoReplaceRefusal(bool refuse = true);
    ~NoReplaceRefusal();
    NoReplaceRefusal(const NoReplaceRefusal&) = delete;
    NoReplaceRefusal& operator=(const NoReplaceRefusal&) = delete;

    // Renames refused since the object was made.
    int refused() const;
};

} // namespace testing_support
