#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <DataIO.h>
#include <File.h>
#include <Message.h>
#include <OS.h>
#include <Settings_.h>

namespace {

using vesk::Settings;

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each test gets a settings folder of its own through XDG_CONFIG_HOME.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qv-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fRoot = tmpl;
        fConfig = fRoot + "/config";
        ASSERT_EQ(mkdir(fConfig.c_str(), 0700), 0);
        setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
    }
    void TearDown() override
    {
        chmod(fConfig.c_str(), 0700);
        nftw(fRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
        unsetenv("XDG_CONFIG_HOME");
    }

    std::string PathOf(const char* name) const { return fConfig + "/" + name; }

    // A store, with what it printed on standard error while reading.
    std::unique_ptr<Settings> Open(const char* name, bool writeOnDestruct = false,
                                   std::string* errors = nullptr)
    {
        testing::internal::CaptureStderr();
        auto store = std::make_unique<Settings>(name, writeOnDestruct);
        std::string text = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = text;
        return store;
    }

    std::string Bytes(const char* name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void SetBytes(const char* name, const std::string& bytes) const
    {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), bytes.size());
    }
    // The file as the message it holds.
    BMessage FileMessage(const char* name) const
    {
        BMessage message;
        BFile file(PathOf(name).c_str(), B_READ_ONLY);
        EXPECT_EQ(message.Unflatten(&file), B_OK);
        return message;
    }

    std::string fRoot;
    std::string fConfig;
};

// One value of each of the eight types, registered as defaults.
void RegisterDefaults(Settings& s)
{
    s.SetDefaultRect("rect", BRect(10, 40, 409, 89));
    s.SetDefaultPoint("point", BPoint(10, 40));
    s.SetDefaultBool("bool", true);
    s.SetDefaultFloat("float", 0.5f);
    s.SetDefaultInt64("int64", 300000000LL);
    s.SetDefaultInt32("int32", 8080);
    s.SetDefaultString("string", "ShowImage {FILE}");
    s.SetDefaultMessage("message", BMessage('urls'));
}

void ExpectDefaults(const Settings& s)
{
    EXPECT_EQ(s.GetRect("rect"), BRect(10, 40, 409, 89));
    EXPECT_EQ(s.GetPoint("point"), BPoint(10, 40));
    EXPECT_TRUE(s.GetBool("bool"));
    EXPECT_FLOAT_EQ(s.GetFloat("float"), 0.5f);
    EXPECT_EQ(s.GetInt64("int64"), 300000000LL);
    EXPECT_EQ(s.GetInt32("int32"), 8080);
    EXPECT_STREQ(s.GetString("string"), "ShowImage {FILE}");
    BMessage m = s.GetMessage("message");
    EXPECT_EQ(m.what, (uint32)'urls');
    EXPECT_TRUE(m.IsEmpty());
}

TEST_F(SettingsTest, FirstStartReportsTheMissingFileOnceAndWritesTheDefaults)
{
    std::string errors;
    auto store = Open("Quorvel", true, &errors);
    EXPECT_EQ(errors,
              "Settings: could not open file: " + PathOf("Quorvel") + ": No such file or directory\n");
    RegisterDefaults(*store);
    ExpectDefaults(*store);
    ASSERT_EQ(store->Write(), B_OK);
    store.reset();

    // The file holds every default: a store that registers none reads them.
    auto again = Open("Quorvel", false, &errors);
    EXPECT_EQ(errors, "");
    ExpectDefaults(*again);
    EXPECT_EQ(FileMessage("Quorvel").what, (uint32)'vesk');
}

TEST_F(SettingsTest, TransientValuesShadowPersistentOnesAndAreNeverWritten)
{
    auto store = Open("layers", true);
    store->SetDefaultInt32("n", 1);
    store->SetInt32("n", 5, false);
    EXPECT_EQ(store->GetInt32("n", false), 5);
    EXPECT_EQ(store->GetInt32("n", true), 1);
    store->SetInt32("n", 7, true);
    EXPECT_EQ(store->GetInt32("n", false), 5); // the transient 5 still shadows
    EXPECT_EQ(store->GetInt32("n", true), 7);
    // A transient name of its own is read, but never reaches the file.
    store->SetString("only-now", "x", false);
    EXPECT_STREQ(store->GetString("only-now"), "x");
    EXPECT_STREQ(store->GetString("only-now", true), "");
    // Dropping the transient value uncovers the persistent one.
    store->RemoveTransient("n");
    EXPECT_EQ(store->GetInt32("n", false), 7);
    store.reset(); // writes on destruction

    auto again = Open("layers");
    EXPECT_EQ(again->GetInt32("n"), 7);
    EXPECT_FALSE(FileMessage("layers").HasString("only-now"));
}

TEST_F(SettingsTest, TheFileWinsOverDefaultsAndTheFirstDefaultWins)
{
    {
        auto first = Open("defaults", true);
        first->SetDefaultInt32("from-file", 1);
        first->SetInt32("from-file", 2);
        first->SetDefaultString("url", "http://cam/a.jpg");
    }
    auto store = Open("defaults");
    // Registered after the file was read: the file's values stay.
    store->SetDefaultInt32("from-file", 99);
    store->SetDefaultString("url", "http://other/b.jpg");
    EXPECT_EQ(store->GetInt32("from-file"), 2);
    EXPECT_STREQ(store->GetString("url"), "http://cam/a.jpg");
    // Not in the file: the first default registered is the one kept.
    store->SetDefaultFloat("new", 1.5f);
    store->SetDefaultFloat("new", 2.5f);
    EXPECT_FLOAT_EQ(store->GetFloat("new"), 1.5f);
}

TEST_F(SettingsTest, AbsentNamesGiveTheFallbackOfEachType)
{
    auto store = Open("fallbacks");
    for (bool persistentOnly : {false, true}) {
        SCOPED_TRACE(persistentOnly);
        BRect r = store->GetRect("none", persistentOnly);
        EXPECT_EQ(r, BRect(0, 0, -1, -1));
        EXPECT_FALSE(r.IsValid());
        EXPECT_EQ(store->GetPoint("none", persistentOnly), BPoint(0, 0));
        EXPECT_FALSE(store->GetBool("none", persistentOnly));
        EXPECT_EQ(store->GetFloat("none", persistentOnly), 0.0f);
        EXPECT_EQ(store->GetInt64("none", persistentOnly), 0);
        EXPECT_EQ(store->GetInt32("none", persistentOnly), 0);
        EXPECT_STREQ(store->GetString("none", persistentOnly), "");
        BMessage m = store->GetMessage("none", persistentOnly);
        EXPECT_EQ(m.what, (uint32)'BOOM');
        EXPECT_TRUE(m.IsEmpty());
    }
    EXPECT_EQ(vesk::gEmptyMessage.what, (uint32)'BOOM');
    EXPECT_TRUE(vesk::gEmptyMessage.IsEmpty());
}

TEST_F(SettingsTest, ANameHeldWithAnotherTypeReadsAsFallbackAndIsNotChanged)
{
    auto store = Open("types", true);
    store->SetDefaultInt32("port", 8080);
    EXPECT_EQ(store->GetFloat("port"), 0.0f);
    EXPECT_STREQ(store->GetString("port"), "");
    EXPECT_EQ(store->GetMessage("port").what, (uint32)'BOOM');
    store->SetDefaultFloat("port", 2.0f);
    store->SetFloat("port", 3.0f, true);
    store->SetString("port", "x", true);
    EXPECT_EQ(store->GetInt32("port"), 8080);
    EXPECT_EQ(store->GetFloat("port"), 0.0f);

    // The same in the transient layer.
    store->SetString("mode", "fast", false);
    store->SetInt32("mode", 1, false);
    EXPECT_EQ(store->GetInt32("mode"), 0);
    EXPECT_STREQ(store->GetString("mode"), "fast");
    store.reset();

    type_code type = 0;
    ASSERT_EQ(FileMessage("types").GetInfo("port", &type), B_OK);
    EXPECT_EQ(type, (type_code)B_INT32_TYPE);

    // A file that holds a name with another type than its default.
    BMessage odd('vesk');
    odd.AddString("proxy:port", "8080");
    {
        BFile file(PathOf("odd").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(odd.Flatten(&file), B_OK);
    }
    std::string errors;
    auto fromFile = Open("odd", false, &errors);
    EXPECT_EQ(errors, "");
    fromFile->SetDefaultInt32("proxy:port", 3128);
    EXPECT_EQ(fromFile->GetInt32("proxy:port"), 0);
    EXPECT_STREQ(fromFile->GetString("proxy:port"), "8080");
}

TEST_F(SettingsTest, APersistentSetWithoutADefaultChangesNothing)
{
    auto store = Open("nodefault", true);
    store->SetFloat("f", 2.5f, true);
    EXPECT_EQ(store->GetFloat("f"), 0.0f);
    EXPECT_EQ(store->GetFloat("f", true), 0.0f);
    store->SetMessage("m", BMessage('abcd'), true);
    EXPECT_EQ(store->GetMessage("m").what, (uint32)'BOOM');
    ASSERT_EQ(store->Write(), B_OK);
    BMessage file = FileMessage("nodefault");
    EXPECT_FALSE(file.HasFloat("f"));
    EXPECT_TRUE(file.IsEmpty());
}

TEST_F(SettingsTest, EveryTypeSurvivesTheFile)
{
    BMessage inner('innr');
    inner.AddString("url_history", "http://a/1.jpg");
    inner.AddString("url_history", "http://b/2.jpg");
    BMessage deeper('deep');
    deeper.AddInt32("level", 2);
    inner.AddMessage("nested", &deeper);
    {
        auto store = Open("roundtrip", false);
        RegisterDefaults(*store);
        store->SetRect("rect", BRect(-1.5f, 2.25f, 300, 1e6f));
        store->SetPoint("point", BPoint(-7, 123.5f));
        store->SetBool("bool", false);
        store->SetFloat("float", -0.125f);
        store->SetInt64("int64", INT64_MIN + 1);
        store->SetInt32("int32", INT32_MAX);
        store->SetString("string", "caf\xc3\xa9 \xe2\x80\xa6 {FILE}");
        store->SetMessage("message", inner);
        ASSERT_EQ(store->Write("roundtrip"), B_OK);
    }
    std::string errors;
    auto store = Open("roundtrip", false, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(store->GetRect("rect"), BRect(-1.5f, 2.25f, 300, 1e6f));
    EXPECT_EQ(store->GetPoint("point"), BPoint(-7, 123.5f));
    EXPECT_FALSE(store->GetBool("bool", true));
    EXPECT_EQ(store->GetFloat("float"), -0.125f);
    EXPECT_EQ(store->GetInt64("int64"), INT64_MIN + 1);
    EXPECT_EQ(store->GetInt32("int32"), INT32_MAX);
    EXPECT_STREQ(store->GetString("string"), "caf\xc3\xa9 \xe2\x80\xa6 {FILE}");
    BMessage m = store->GetMessage("message");
    EXPECT_EQ(m.what, (uint32)'innr');
    const char* url = nullptr;
    ASSERT_EQ(m.FindString("url_history", 1, &url), B_OK);
    EXPECT_STREQ(url, "http://b/2.jpg");
    BMessage d;
    ASSERT_EQ(m.FindMessage("nested", &d), B_OK);
    EXPECT_EQ(d.what, (uint32)'deep');
    int32 level = 0;
    EXPECT_EQ(d.FindInt32("level", &level), B_OK);
    EXPECT_EQ(level, 2);
}

TEST_F(SettingsTest, AFileWithAnotherWhatCodeKeepsIt)
{
    BMessage foreign('abcd');
    foreign.AddInt32("n", 3);
    {
        BFile file(PathOf("foreign").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(foreign.Flatten(&file), B_OK);
    }
    auto store = Open("foreign", true);
    EXPECT_EQ(store->GetInt32("n"), 3);
    store.reset();
    EXPECT_EQ(FileMessage("foreign").what, (uint32)'abcd');
}

TEST_F(SettingsTest, WritingTwiceGivesTheSameBytes)
{
    auto store = Open("twice", true);
    RegisterDefaults(*store);
    store->SetString("string", "changed");
    ASSERT_EQ(store->Write(), B_OK);
    std::string first = Bytes("twice");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(store->Write(), B_OK);
    EXPECT_EQ(Bytes("twice"), first);
    store.reset(); // the write at exit
    EXPECT_EQ(Bytes("twice"), first);
}

TEST_F(SettingsTest, OnlyAStoreMadeToWriteOnDestructionDoesSo)
{
    {
        auto quiet = Open("quiet", false);
        quiet->SetDefaultInt32("n", 1);
    }
    EXPECT_NE(access(PathOf("quiet").c_str(), F_OK), 0);
    {
        auto writer = Open("writer", true);
        writer->SetDefaultInt32("n", 1);
    }
    EXPECT_TRUE(FileMessage("writer").HasInt32("n"));
}

TEST_F(SettingsTest, DamagedFilesAreReportedAndTheDefaultsWork)
{
    // A good file to damage.
    {
        auto store = Open("damaged", false);
        RegisterDefaults(*store);
        store->SetInt32("int32", 1234);
        store->SetString("string", "from the file");
        ASSERT_EQ(store->Write("damaged"), B_OK);
    }
    const std::string good = Bytes("damaged");
    ASSERT_GT(good.size(), 16u);

    std::vector<std::pair<std::string, std::string>> cases;
    cases.push_back({"empty", ""});
    for (size_t cut = 1; cut < good.size(); cut++)
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    std::mt19937 random(20261222);
    for (int i = 0; i < 20; i++) {
        std::string noise(1 + random() % 300, '\0');
        for (char& c : noise)
            c = (char)random();
        cases.push_back({"noise " + std::to_string(i), noise});
    }
    std::string badMagic = good;
    badMagic[0] ^= 0x55;
    cases.push_back({"bad magic", badMagic});

    const std::string expected = "Settings: could not unflatten file: " + PathOf("damaged") + ": ";
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        SetBytes("damaged", bytes);
        std::string errors;
        auto store = Open("damaged", false, &errors);
        std::vector<std::string> lines = Lines(errors);
        ASSERT_EQ(lines.size(), 1u) << errors;
        EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), expected.size()); // names the error
        // The damaged bytes are kept beside the file for the user.
        if (!bytes.empty()) {
            EXPECT_NE(lines[0].find("(kept as " + PathOf("damaged.damaged") + ")"),
                      std::string::npos)
                << lines[0];
            EXPECT_EQ(Bytes("damaged.damaged"), bytes);
            EXPECT_STREQ(store->DamagedCopy().String(), PathOf("damaged.damaged").c_str());
        }
        // Nothing of the damaged file is used: the defaults hold.
        RegisterDefaults(*store);
        ExpectDefaults(*store);
        store->SetInt32("int32", 77);
        EXPECT_EQ(store->GetInt32("int32"), 77);
    }

    // The next write replaces the unreadable file.
    SetBytes("damaged", "garbage");
    {
        auto store = Open("damaged", true);
        RegisterDefaults(*store);
    }
    std::string errors;
    auto store = Open("damaged", false, &errors);
    EXPECT_EQ(errors, "");
    ExpectDefaults(*store);
}

TEST_F(SettingsTest, ASettingsPathThatIsAFolderIsReportedOnReadAndWrite)
{
    ASSERT_EQ(mkdir(PathOf("folder").c_str(), 0700), 0);
    std::string errors;
    auto store = Open("folder", false, &errors);
    EXPECT_EQ(errors, "Settings: could not open file: " + PathOf("folder") + ": Is a directory\n");
    RegisterDefaults(*store);
    ExpectDefaults(*store);

    testing::internal::CaptureStderr();
    EXPECT_EQ(store->Write("folder"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Settings: could not open file: " + PathOf("folder") + ": Is a directory\n");
    struct stat st;
    ASSERT_EQ(stat(PathOf("folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsTest, AWriteKeepsALinkAndMakesTheFilePrivate)
{
    // Settings kept elsewhere and linked into the folder stay there.
    std::string elsewhere = fRoot + "/dotfiles";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    {
        auto store = Open("../dotfiles/Quorvel", false);
        store->SetDefaultInt32("n", 1);
        ASSERT_EQ(store->Write("../dotfiles/Quorvel"), B_OK);
    }
    ASSERT_EQ(chmod((elsewhere + "/Quorvel").c_str(), 0640), 0);
    ASSERT_EQ(symlink((elsewhere + "/Quorvel").c_str(), PathOf("Quorvel").c_str()), 0);

    auto store = Open("Quorvel", true);
    EXPECT_EQ(store->GetInt32("n"), 1);
    store->SetInt32("n", 2);
    ASSERT_EQ(store->Write(), B_OK);
    struct stat st;
    ASSERT_EQ(lstat(PathOf("Quorvel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The file holds URLs with passwords: only its owner may read it.
    ASSERT_EQ(stat((elsewhere + "/Quorvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Open("Quorvel")->GetInt32("n"), 2);

    // A link to a file not made yet is written through too.
    ASSERT_EQ(symlink("../dotfiles/later", PathOf("Quorvel-later").c_str()), 0);
    auto later = Open("Quorvel-later", true);
    later->SetDefaultInt32("n", 3);
    ASSERT_EQ(later->Write(), B_OK);
    ASSERT_EQ(lstat(PathOf("Quorvel-later").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((elsewhere + "/later").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, ChangesReachTheFileSoonAfterTheyAreMade)
{
    auto store = Open("soon", true);
    RegisterDefaults(*store);
    store->WriteChangesWithin(100000);
    // A burst, as a dragged slider gives, ends in the file with its last value.
    for (int i = 0; i < 200; i++)
        store->SetInt32("int32", i);
    store->SetString("string", "http://user:secret@cam/snap.jpg");
    auto inFile = [this] {
        BMessage m;
        BFile file(PathOf("soon").c_str(), B_READ_ONLY);
        int32 n = 0;
        const char* text = "";
        return m.Unflatten(&file) == B_OK && m.FindInt32("int32", &n) == B_OK && n == 199 &&
               m.FindString("string", &text) == B_OK &&
               strcmp(text, "http://user:secret@cam/snap.jpg") == 0;
    };
    bigtime_t until = system_time() + 3000000;
    while (!inFile() && system_time() < until)
        snooze(10000);
    EXPECT_TRUE(inFile());
    struct stat st;
    ASSERT_EQ(stat(PathOf("soon").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A transient value never reaches the file, also when a later change
    // is written.
    store->SetInt32("int32", -5, false);
    store->SetFloat("float", 0.75f);
    auto floatInFile = [this] {
        BMessage m;
        BFile file(PathOf("soon").c_str(), B_READ_ONLY);
        float f = 0;
        return m.Unflatten(&file) == B_OK && m.FindFloat("float", &f) == B_OK && f == 0.75f;
    };
    until = system_time() + 3000000;
    while (!floatInFile() && system_time() < until)
        snooze(10000);
    ASSERT_TRUE(floatInFile());
    int32 n = 0;
    EXPECT_EQ(FileMessage("soon").FindInt32("int32", &n), B_OK);
    EXPECT_EQ(n, 199);
}

TEST_F(SettingsTest, TheFirstWriteMakesTheSettingsFolder)
{
    std::string folder = fRoot + "/fresh/home/.config";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    auto store = Open("Quorvel-garden", true);
    RegisterDefaults(*store);
    ASSERT_EQ(store->Write(), B_OK);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    store.reset();
    ExpectDefaults(*Open("Quorvel-garden"));
}

// The old file is kept whole when a write fails part-way.
TEST_F(SettingsTest, AFailedFlattenKeepsThePreviousFile)
{
    auto store = Open("kept", true);
    RegisterDefaults(*store);
    ASSERT_EQ(store->Write(), B_OK);
    const std::string before = Bytes("kept");

    // A file size limit makes the write of the new file fail, as a full
    // disk would, also for root.
    std::string big(4096, 'x');
    store->SetString("string", big.c_str());
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    tiny.rlim_cur = 1024;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    testing::internal::CaptureStderr();
    status_t err = store->Write();
    std::string errors = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_NE(err, B_OK);
    EXPECT_EQ(Lines(errors).size(), 1u) << errors;
    EXPECT_EQ(errors.rfind("Settings: could not flatten to file: " + PathOf("kept") + ": ", 0), 0u)
        << errors;
    EXPECT_EQ(Bytes("kept"), before);
    // No half-written file is left beside it.
    std::string listing;
    {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fConfig.c_str()), closedir);
        ASSERT_TRUE(dir);
        while (struct dirent* d = readdir(dir.get()))
            if (strcmp(d->d_name, ".") && strcmp(d->d_name, ".."))
                listing += std::string(d->d_name) + " ";
    }
    EXPECT_EQ(listing, "kept ");

    ASSERT_EQ(store->Write(), B_OK);
    EXPECT_STREQ(Open("kept")->GetString("string"), big.c_str());
}

TEST_F(SettingsTest, AnUnwritableFolderKeepsThePreviousFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder of mode 0500";
    auto store = Open("locked", true);
    RegisterDefaults(*store);
    ASSERT_EQ(store->Write(), B_OK);
    const std::string before = Bytes("locked");
    store->SetInt32("int32", 1);
    ASSERT_EQ(chmod(fConfig.c_str(), 0500), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(store->Write(), -1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Settings: could not open file: " + PathOf("locked") + ": Permission denied\n");
    EXPECT_EQ(Bytes("locked"), before);
    chmod(fConfig.c_str(), 0700);
}

TEST_F(SettingsTest, GetStringTextOutlivesLaterSets)
{
    auto store = Open("strings", true);
    store->SetDefaultString("url", "http://first/a.jpg");
    const char* first = store->GetString("url");
    store->SetString("url", "http://second/b.jpg");
    store->SetString("url", "http://third/c.jpg", false);
    // Under AddressSanitizer a text owned by the message would be a
    // use after free here.
    EXPECT_STREQ(first, "http://first/a.jpg");
    EXPECT_STREQ(store->GetString("url"), "http://third/c.jpg");
    EXPECT_STREQ(store->GetString("url", true), "http://second/b.jpg");
    // The same text is handed out once, not once per call.
    EXPECT_EQ(store->GetString("url"), store->GetString("url"));
}

TEST_F(SettingsTest, ThreeThreadsUseOneStore)
{
    auto store = Open("threads", true);
    store->SetDefaultString("url", "http://cam/0.jpg");
    store->SetDefaultInt64("updatetime", 0);
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    // Taken before the other threads start setting the name.
    const char* kept = store->GetString("url");

    // The worker reads; the window and the dialog set and write.
    std::thread worker([&] {
        while (!stop) {
            const char* url = store->GetString("url");
            if (strncmp(url, "http://cam/", 11) != 0)
                badReads++;
            store->GetInt64("updatetime");
        }
    });
    std::thread dialog([&] {
        for (int i = 0; !stop; i++) {
            store->SetString("url", ("http://cam/" + std::to_string(i % 10) + ".jpg").c_str(),
                             i % 2 == 0);
            store->SetInt64("updatetime", i);
        }
    });
    for (int i = 0; i < 50; i++) {
        store->SetString("url", ("http://cam/" + std::to_string(i % 7) + ".jpg").c_str());
        ASSERT_EQ(store->Write(), B_OK);
        EXPECT_STREQ(kept, "http://cam/0.jpg");
    }
    stop = true;
    worker.join();
    dialog.join();
    EXPECT_EQ(badReads, 0);
    store.reset();
    std::string errors;
    auto again = Open("threads", false, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(strncmp(again->GetString("url"), "http://cam/", 11), 0);
}

// Not a fixture test: the dying child would leave its folder behind. The
// store dies before it touches the file system.
TEST(SettingsDeathTest, WriteWithoutANameNeedsWriteOnDestruct)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setenv("XDG_CONFIG_HOME", "/nonexistent/qv-settings", 1);
            Settings store("noname", false);
            store.Write();
        },
        "Assertion failed: filename!=NULL \\|\\| fWriteOnDestruct, file misc/Settings_\\.cpp, "
        "line [0-9]+\n");
}

} // namespace
