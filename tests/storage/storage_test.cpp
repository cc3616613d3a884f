/*
 * Drives the path, entry, file and directory classes against the real file system and compares
 * their status codes, and in places errno, with what the disk then shows. Each test gets a fresh
 * temporary root from the fixture, builds its files below it with At and MakeFile, and has the
 * whole tree removed afterwards, so no test depends on another. Tests that depend on HOME or
 * XDG_CONFIG_HOME change them through a scoped guard, since the environment is shared by the whole
 * process. Within a test the order of steps matters: later checks often rely on the files,
 * positions or names that earlier ones left.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <EntryRef.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

namespace {

// Callback for nftw. A nonzero return would end the walk, so the first entry that cannot be
// removed leaves the rest in place. remove() takes files, links and empty folders, which is why
// the children must come first.
int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// Every test works in a fresh folder of its own.
class StorageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qv-storage-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fRoot = tmpl;
    }
    // FTW_DEPTH hands over a folder after its contents, when remove() can succeed on it. FTW_PHYS
    // reports links themselves instead of following them, so a link to a folder, or one whose
    // target has gone, is removed as a link. The 16 limits how many folders the walk holds open.
    void TearDown() override { nftw(fRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }

    // Returns a temporary: At(x).c_str() is valid only until the end of the full expression, so
    // pass it straight to a call and do not keep the pointer.
    std::string At(const char* leaf) const { return fRoot + "/" + leaf; }
    // Replaces the content if the file exists. A failed ASSERT here leaves only this helper; the
    // calling test goes on with a recorded failure.
    void MakeFile(const char* leaf, const char* content = "x")
    {
        FILE* f = fopen(At(leaf).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(content, f);
        fclose(f);
    }

    std::string fRoot;
};

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // A null value removes the variable for the scope, while an empty string sets it to empty; the
    // tests need both.
    ScopedEnv(const char* name, const char* value) : fName(name)
    {
        const char* old = getenv(name);
        fHad = old != nullptr;
        // Copied before the change below, because setenv or unsetenv may invalidate the pointer
        // that getenv gave.
        if (fHad)
            fOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Tells a variable that was unset from one that was empty, and restores that state. Nested
    // guards unwind in reverse order, so each one brings back what it found.
    ~ScopedEnv()
    {
        if (fHad)
            setenv(fName.c_str(), fOld.c_str(), 1);
        else
            unsetenv(fName.c_str());
    }

private:
    std::string fName, fOld;
    bool fHad;
};

TEST_F(StorageTest, FindDirectoryHonoursXdgConfigHomeAndFallsBackToHomeConfig)
{
    // Set before any lookup, as the fallback is built from HOME: with the root as HOME, the
    // expected result is the root plus "/.config".
    ScopedEnv home("HOME", fRoot.c_str());
    BPath path;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", At("cfg").c_str());
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_STREQ(path.Path(), At("cfg").c_str());
        // Not created unless asked for.
        EXPECT_NE(access(At("cfg").c_str(), F_OK), 0);
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
        struct stat st;
        ASSERT_EQ(stat(At("cfg").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    // Unset, empty and relative values all mean "not set".
    for (const char* value : {(const char*)nullptr, "", "relative/cfg"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(std::string(path.Path()), At(".config")) << (value ? value : "(unset)");
    }
    // The user directory is HOME itself, with nothing appended.
    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot);
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

// The prefix "/boot/home" is replaced by HOME, but only as whole path components:
// "/boot/home/shots/a.jpg" moves below the root, while "/boot/homer/x" and the shorter "/boot"
// stay as they are.
TEST_F(StorageTest, ThePlatformHomeFolderIsTheUsersHome)
{
    ScopedEnv home("HOME", fRoot.c_str());
    struct Case {
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {"/boot/home", fRoot},
        {"/boot/home/", fRoot},
        {"/boot/home/shots/a.jpg", fRoot + "/shots/a.jpg"},
        {"/boot/homer/x", "/boot/homer/x"},
        {"/boot", "/boot"},
    };
    for (const Case& c : cases) {
        BPath path(c.path);
        ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
        EXPECT_EQ(std::string(path.Path()), c.expected) << c.path;
    }
    // Entries, files and create_directory must map the prefix too, not just BPath. The results are
    // looked up through At, so a file made at a literal /boot/home would fail the check.
    EXPECT_TRUE(BEntry("/boot/home").IsDirectory());
    BFile file("/boot/home/saved.jpg", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_EQ(access(At("saved.jpg").c_str(), F_OK), 0);
    ASSERT_EQ(create_directory("/boot/home/a/b", 0700), B_OK);
    EXPECT_TRUE(BEntry(At("a/b").c_str()).IsDirectory());
}

TEST_F(StorageTest, FailIfExistsGivesFileExistsAndKeepsTheFile)
{
    MakeFile("there", "keep me");
    // Cleared so that the EEXIST below can only come from this open.
    errno = 0;
    BFile file(At("there").c_str(), B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS);
    EXPECT_EQ(file.InitCheck(), B_FILE_EXISTS);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(file.IsWritable());

    // Reads the file back to prove the refused open did not truncate it: "keep me" is 7 bytes, and
    // the zeroed buffer supplies the terminator.
    BFile again(At("there").c_str(), B_READ_ONLY);
    char buffer[16] = {};
    EXPECT_EQ(again.Read(buffer, sizeof(buffer)), 7);
    EXPECT_STREQ(buffer, "keep me");

    BFile fresh(At("new").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
    EXPECT_EQ(fresh.InitCheck(), B_OK);
}

TEST_F(StorageTest, OpenFailuresMapErrnoAndLeaveIt)
{
    struct Case {
        const char* leaf;
        uint32 mode;
        status_t status;
        int error;
    };
    // Both must exist before the cases run: one gives the "is a directory" errors, the other
    // stands where a path needs a folder.
    mkdir(At("folder").c_str(), 0755);
    MakeFile("plain");
    // Creating a file makes the last component only, so "missing/below" fails even with
    // B_CREATE_FILE. A folder is refused for reading as well as for writing.
    const Case cases[] = {
        {"missing", B_READ_ONLY, B_ENTRY_NOT_FOUND, ENOENT},
        {"missing/below", B_READ_WRITE | B_CREATE_FILE, B_ENTRY_NOT_FOUND, ENOENT},
        {"folder", B_READ_ONLY, B_IS_A_DIRECTORY, EISDIR},
        {"folder", B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE, B_IS_A_DIRECTORY, EISDIR},
        {"plain/below", B_READ_ONLY, B_NOT_A_DIRECTORY, ENOTDIR},
    };
    for (const Case& c : cases) {
        errno = 0;
        BFile file(At(c.leaf).c_str(), c.mode);
        EXPECT_EQ(file.InitCheck(), c.status) << c.leaf;
        EXPECT_EQ(errno, c.error) << c.leaf << ": " << strerror(errno);
        char byte;
        // A file that failed to open reports an error from Read, not 0, which would look like the
        // end of the file.
        EXPECT_LT(file.Read(&byte, 1), 0) << c.leaf;
    }
    // The cast picks the path constructor; a bare nullptr would fit the entry_ref one as well.
    BFile none(static_cast<const char*>(nullptr), B_READ_ONLY);
    EXPECT_EQ(none.InitCheck(), B_BAD_VALUE);
}

TEST_F(StorageTest, FileReadsWritesSeeksAndResizes)
{
    BFile file(At("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_TRUE(file.IsReadable());
    EXPECT_TRUE(file.IsWritable());
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Position(), 11);
    // Overwrites one byte in place, so the content becomes "Jello world" and its length stays 11.
    EXPECT_EQ(file.WriteAt(0, "J", 1), 1);
    EXPECT_EQ(file.Position(), 11); // WriteAt leaves the position
    EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
    char buffer[16] = {};
    // Only 5 bytes are left after offset 6, so the read comes back short; the next one returns 0
    // at the end.
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(file.ReadAt(0, buffer, 5), 5);
    EXPECT_STREQ(buffer, "Jello");
    EXPECT_EQ(file.SetSize(4), B_OK);
    off_t size = -1;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
    // One byte before the end of the 4 left by SetSize is offset 3.
    EXPECT_EQ(file.Seek(-1, SEEK_END), 3);

    // Erasing empties it; opening at the end appends.
    BFile erased(At("data").c_str(), B_WRITE_ONLY | B_ERASE_FILE);
    ASSERT_EQ(erased.InitCheck(), B_OK);
    EXPECT_FALSE(erased.IsReadable());
    EXPECT_EQ(erased.Write("ab", 2), 2);
    // Closes the file and returns the object to its state before any open.
    erased.Unset();
    EXPECT_EQ(erased.InitCheck(), B_NO_INIT);
    // The file holds "ab", so the position starts at 2 and the next write lands behind it.
    BFile atEnd(At("data").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
    EXPECT_EQ(atEnd.Position(), 2);
    EXPECT_EQ(atEnd.Write("c", 1), 1);
    BFile reader(At("data").c_str(), B_READ_ONLY);
    // The buffer still holds "Jello"; without clearing it, reading 3 bytes would leave "abclo".
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_LT(reader.Write("x", 1), 0);
}

TEST_F(StorageTest, PathsAreMadeAbsoluteAndCleaned)
{
    struct Case {
        const char* path;
        const char* leaf;
        const char* expected;
        const char* expectedLeaf;
    };
    // Cleaning works on the text alone: doubled slashes, "." and a trailing slash go, and an empty
    // leaf adds no slash. None of these paths has to exist.
    const Case cases[] = {
        {"/a/b", nullptr, "/a/b", "b"},
        {"/a//b/./c/", nullptr, "/a/b/c", "c"},
        {"/a", "b/c", "/a/b/c", "c"},
        {"/", nullptr, "/", ""},
        {"/", "x", "/x", "x"},
        {"/a/b", "", "/a/b", "b"},
        {"/a/../b", nullptr, "/a/../b", "b"}, // ".." needs the file system
    };
    for (const Case& c : cases) {
        BPath path(c.path, c.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
        EXPECT_STREQ(path.Path(), c.expected) << c.path;
        EXPECT_STREQ(path.Leaf(), c.expectedLeaf) << c.path;
    }
    // A relative path is joined to the current folder, again without the file having to exist.
    BPath relative("rel/x");
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(relative.Path()), std::string(cwd) + "/rel/x");

    BPath bad;
    EXPECT_EQ(bad.InitCheck(), B_NO_INIT);
    EXPECT_EQ(bad.Path(), nullptr);
    // A failed SetTo leaves the path unset, so Path() is null and there is nothing for the Append
    // below to extend.
    EXPECT_EQ(bad.SetTo("/a", "/b"), B_BAD_VALUE); // an absolute leaf
    EXPECT_EQ(bad.Path(), nullptr);
    EXPECT_EQ(bad.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(bad.Append("x"), B_BAD_VALUE);
}

TEST_F(StorageTest, PathAppendParentAndNormalize)
{
    BPath path("/base");
    EXPECT_EQ(path.Append("Quorvel-garden"), B_OK);
    EXPECT_STREQ(path.Path(), "/base/Quorvel-garden");
    // Unlike SetTo, a refused Append keeps the path it had.
    EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
    EXPECT_STREQ(path.Path(), "/base/Quorvel-garden");

    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/base");
    // Source and target are the same object, so GetParent must finish reading the old path before
    // it stores the new one. The root has no parent, which ends such a climb.
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
    EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);

    BPath copy(path);
    EXPECT_TRUE(copy == path);
    copy.Unset();
    EXPECT_TRUE(copy != path);

    // Normalising resolves links and "..", and allows a missing leaf only.
    mkdir(At("real").c_str(), 0755);
    ASSERT_EQ(symlink(At("real").c_str(), At("link").c_str()), 0);
    // Traced: "link" leads to "real", ".." goes back up to the root, then "real/new" follows.
    // "new" does not exist, which is allowed for the last component.
    BPath normal(At("link").c_str(), "../real/./new", true);
    ASSERT_EQ(normal.InitCheck(), B_OK);
    char real[1024];
    // The expected path is resolved too, since the temporary folder may itself be reached through
    // a link.
    ASSERT_NE(realpath(At("real").c_str(), real), nullptr);
    EXPECT_EQ(std::string(normal.Path()), std::string(real) + "/new");
    BPath missing(At("nothere/leaf").c_str(), nullptr, true);
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, EntryQueriesRenamesAndRemoves)
{
    MakeFile("file");
    mkdir(At("dir").c_str(), 0755);
    ASSERT_EQ(symlink(At("file").c_str(), At("link").c_str()), 0);

    BEntry file(At("file").c_str());
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.IsDirectory());
    BEntry dir(At("dir").c_str());
    EXPECT_TRUE(dir.IsDirectory());
    EXPECT_FALSE(dir.IsFile());

    BEntry link(At("link").c_str());
    EXPECT_TRUE(link.IsSymLink());
    EXPECT_FALSE(link.IsFile());
    // With true the entry stands for the link's target, so its name is "file" and not "link".
    BEntry followed(At("link").c_str(), true);
    EXPECT_TRUE(followed.IsFile());
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(followed.GetName(name), B_OK);
    EXPECT_STREQ(name, "file");

    // A missing entry is fine; a missing folder is not.
    BEntry missing(At("missing").c_str());
    EXPECT_EQ(missing.InitCheck(), B_OK);
    EXPECT_FALSE(missing.Exists());
    BEntry orphan(At("nothere/missing").c_str());
    EXPECT_EQ(orphan.InitCheck(), B_ENTRY_NOT_FOUND);

    entry_ref ref;
    ASSERT_EQ(file.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.path, At("file"));
    EXPECT_EQ(ref.name(), "file");
    BPath path;
    ASSERT_EQ(file.GetPath(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()), At("file"));
    BEntry parent;
    ASSERT_EQ(file.GetParent(&parent), B_OK);
    EXPECT_TRUE(parent.IsDirectory());

    MakeFile("other");
    // A refused rename leaves the entry on its old name, so the same object can be renamed again
    // below.
    EXPECT_EQ(file.Rename("other"), B_FILE_EXISTS);
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.Rename("renamed"), B_OK);
    EXPECT_FALSE(BEntry(At("file").c_str()).Exists());
    ASSERT_EQ(file.GetName(name), B_OK);
    EXPECT_STREQ(name, "renamed");
    // With true the existing "other" is replaced. The entry follows each successful rename, so the
    // Remove below deletes "other".
    EXPECT_EQ(file.Rename("other", true), B_OK);
    EXPECT_FALSE(BEntry(At("renamed").c_str()).Exists());

    EXPECT_EQ(file.Remove(), B_OK);
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(dir.Remove(), B_OK);
    EXPECT_FALSE(dir.Exists());
    EXPECT_NE(file.Remove(), B_OK);
}

TEST_F(StorageTest, EntryRefSetName)
{
    entry_ref ref(At("a.jpg").c_str());
    // Swaps the last component and keeps the folder. It touches no file: "a.jpg" never exists, and
    // "b.png" appears only when the BFile below creates it.
    EXPECT_EQ(ref.set_name("b.png"), B_OK);
    EXPECT_EQ(ref.path, At("b.png"));
    // A name with a slash would point into another folder, so it is refused and the ref keeps its
    // old path.
    EXPECT_EQ(ref.set_name("x/y"), B_BAD_VALUE);
    EXPECT_EQ(ref.set_name(nullptr), B_BAD_VALUE);
    EXPECT_EQ(ref.path, At("b.png"));
    entry_ref empty;
    EXPECT_EQ(empty.set_name("x"), B_NO_INIT);

    BFile file(&ref, B_WRITE_ONLY | B_CREATE_FILE);
    EXPECT_EQ(file.InitCheck(), B_OK);
    EXPECT_TRUE(BEntry(&ref).IsFile());
}

TEST_F(StorageTest, DirectoryListsEveryEntryOnce)
{
    const std::set<std::string> names = {"a", "b.txt", "sub", ".hidden"};
    for (const std::string& n : names) {
        if (n == "sub")
            mkdir(At("sub").c_str(), 0755);
        else
            MakeFile(n.c_str());
    }
    BDirectory dir(fRoot.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    // Counts the hidden file but not "." and "..", and must not move the listing on, or the first
    // pass would miss entries.
    EXPECT_EQ(dir.CountEntries(), (int32)names.size());
    for (int pass = 0; pass < 2; pass++) {
        std::set<std::string> seen;
        BEntry entry;
        while (dir.GetNextEntry(&entry) == B_OK) {
            char name[B_FILE_NAME_LENGTH];
            ASSERT_EQ(entry.GetName(name), B_OK);
            // insert() reports false for a name already seen, which catches an entry listed twice;
            // the set comparison after the loop catches missing and extra ones.
            EXPECT_TRUE(seen.insert(name).second) << name;
            EXPECT_EQ(entry.IsDirectory(), std::string(name) == "sub");
        }
        EXPECT_EQ(seen, names);
        // Reaching the end unsets the entry, so it does not keep the last one found.
        EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
        // Starts the listing again for the second pass, and after that for GetNextRef.
        EXPECT_EQ(dir.Rewind(), B_OK);
    }
    entry_ref ref;
    ASSERT_EQ(dir.GetNextRef(&ref), B_OK);
    // The order of a listing is not fixed, so the first name is only checked for being one of the
    // four.
    EXPECT_EQ(names.count(ref.name()), 1u);

    BEntry found;
    EXPECT_EQ(dir.FindEntry("sub", &found), B_OK);
    EXPECT_TRUE(found.IsDirectory());
    EXPECT_EQ(dir.FindEntry("nothing", &found), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(dir.Contains("b.txt"));
    EXPECT_TRUE(BDirectory("/").IsRootDirectory());
    EXPECT_FALSE(dir.IsRootDirectory());

    EXPECT_EQ(BDirectory(At("a").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BDirectory(At("none").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageTest, CreateDirectoryMakesEveryMissingLevel)
{
    std::string deep = At("one/two/three");
    ASSERT_EQ(create_directory(deep.c_str(), 0700), B_OK);
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Mode 0700 grants nothing to group or others, and a umask can only take bits away, so this
    // holds under any umask.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(create_directory(deep.c_str(), 0700), B_OK); // already there

    MakeFile("file");
    errno = 0;
    // A plain file in the middle of the path and one at its end give the same error; only an
    // existing folder counts as success.
    EXPECT_EQ(create_directory(At("file/below").c_str(), 0700), B_NOT_A_DIRECTORY);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(create_directory(At("file").c_str(), 0700), B_NOT_A_DIRECTORY);
    EXPECT_EQ(create_directory(nullptr, 0700), B_BAD_VALUE);
}

} // namespace
