// Sound events: the editable mapping file, and playing through SDL's disk
// audio driver (which writes what it plays to a file) or with no device.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AppIdentity.h>
#include <Beep.h>

#include "BeepPrivate.h"

namespace
{

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class Beep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/qv-beep-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fFolder = folder;
        setenv("XDG_CONFIG_HOME", fFolder.c_str(), 1);
        // The kit knows no program of its own: these tests are one.
        kit::AppIdentity identity;
        identity.name = "beep-test";
        identity.envPrefix = "BEEPTEST_";
        identity.configFolder = "beep-test";
        identity.soundFile = "quorvel-alarm.wav";
        identity.dataFolder = QV_TEST_DATA "/../../data";
        kit::set_app_identity(identity);
        fLog = fFolder + "/beeps.log";
        setenv("BEEPTEST_BEEP_LOG", fLog.c_str(), 1);
        fMapping = kit::media::sound_mapping_path();
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + fFolder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void WriteMapping(const std::string& text)
    {
        mkdir((fFolder + "/beep-test").c_str(), 0755);
        write_file(fMapping, text);
    }

    std::string fFolder;
    std::string fLog;
    std::string fMapping;
};

TEST_F(Beep, RegisteringAddsOneLineWithTheDefaultSound)
{
    EXPECT_EQ(fMapping, fFolder + "/beep-test/sounds.conf");
    std::string sound = kit::media::default_sound_path();
    ASSERT_FALSE(sound.empty()) << "the default sound ships with the program";
    EXPECT_EQ(access(sound.c_str(), R_OK), 0);

    ASSERT_EQ(add_system_beep_event("Quorvel", 0), B_OK);
    ASSERT_EQ(add_system_beep_event("Quorvel"), B_OK);
    std::string text = read_file(fMapping);
    std::string line = "\nQuorvel=" + sound + "\n";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "registered twice:\n" << text;
}

TEST_F(Beep, AProgramWithoutASoundHasNoDefaultSound)
{
    // The kit has no sound of its own to fall back on.
    kit::AppIdentity identity = kit::app_identity();
    identity.soundFile.clear();
    kit::set_app_identity(identity);
    EXPECT_EQ(kit::media::default_sound_path(), "");
    EXPECT_EQ(add_system_beep_event("Quorvel"), B_ENTRY_NOT_FOUND);
    EXPECT_NE(access(fMapping.c_str(), F_OK), 0) << "a line without a sound would silence it";
}

TEST_F(Beep, UserEditsAreKept)
{
    // The user's own mapping (and their file without a final newline)
    // stays byte for byte; only the new event is added, on its own line.
    const std::string mine = "# mine\nQuorvel = /home/me/bell.wav\nOld=";
    WriteMapping(mine);
    ASSERT_EQ(add_system_beep_event("Quorvel"), B_OK);
    ASSERT_EQ(add_system_beep_event("Other"), B_OK);
    std::string text = read_file(fMapping);
    EXPECT_EQ(text.substr(0, mine.size()), mine);
    EXPECT_EQ(text.substr(mine.size()), "\nOther=" + kit::media::default_sound_path() + "\n");
}

TEST_F(Beep, UnknownSilencedAndBadNames)
{
    WriteMapping("Quiet=\n");
    EXPECT_EQ(system_beep("Nobody"), B_NAME_NOT_FOUND);
    EXPECT_EQ(system_beep("Quiet"), B_OK);
    EXPECT_EQ(kit::media::beep_report().requested, 0) << "nothing is played for either";
    for (const char* bad : {(const char*)nullptr, "", "a=b", "two\nlines", " padded"})
        EXPECT_EQ(add_system_beep_event(bad), B_BAD_VALUE) << (bad ? bad : "NULL");
    EXPECT_EQ(read_file(fMapping), "Quiet=\n");
}

// These run in a fresh process each: SDL picks its audio driver once.
// The child ran the fixture's SetUp itself and must remove its own folder.
[[noreturn]] void finish_child(const std::string& folder, int code)
{
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0)
        code = 100;
    exit(code);
}

class BeepPlaying : public Beep
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Beep::SetUp();
    }
};

// The samples of a WAV file (the data chunk after the 44-byte header that
// the shipped file has).
std::string wav_samples(const std::string& path)
{
    std::string wav = read_file(path);
    return wav.size() > 44 ? wav.substr(44) : std::string();
}

int play_through_disk_driver(const std::string& folder, const std::string& log,
                             const std::string& mapping)
{
    std::string raw = folder + "/played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (add_system_beep_event("Quorvel") != B_OK)
        return 2;
    if (system_beep("Quorvel") != B_OK)
        return 3;
    // The call only queues the sound: the player is still busy with it.
    if (kit::media::wait_for_beeps(0))
        return 4;
    if (!kit::media::wait_for_beeps(10000000))
        return 5;
    kit::media::BeepReport report = kit::media::beep_report();
    std::string sound = kit::media::default_sound_path();
    if (report.played != 1 || report.lastOutcome != "played" || report.lastFile != sound)
        return 6;
    if (read_file(log) != "Quorvel\t" + sound + "\tplayed\n")
        return 7;
    // What the device received holds the chime's samples unchanged.
    std::string samples = wav_samples(sound);
    std::string played = read_file(raw);
    if (samples.size() < 10000 ||
        std::search(played.begin(), played.end(), samples.begin(), samples.end()) == played.end())
        return 8;
    return 0;
}

TEST_F(BeepPlaying, RegisteredEventIsPlayed)
{
    EXPECT_EXIT(finish_child(fFolder, play_through_disk_driver(fFolder, fLog, fMapping)),
                ::testing::ExitedWithCode(0), "");
}

int play_mapped_to_missing_file(const std::string& folder, const std::string& mapping)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mkdir((folder + "/beep-test").c_str(), 0755);
    write_file(mapping, "Quorvel=" + folder + "/gone.wav\n");
    if (system_beep("Quorvel") != B_OK || !kit::media::wait_for_beeps(10000000))
        return 2;
    kit::media::BeepReport report = kit::media::beep_report();
    return report.played == 1 && report.lastFile == kit::media::default_sound_path() ? 0 : 3;
}

TEST_F(BeepPlaying, MissingMappedFileFallsBackToTheDefaultSound)
{
    EXPECT_EXIT(finish_child(fFolder, play_mapped_to_missing_file(fFolder, fMapping)),
                ::testing::ExitedWithCode(0), "");
}

int play_without_device(const std::string& log)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    if (add_system_beep_event("Quorvel") != B_OK || system_beep("Quorvel") != B_OK ||
        system_beep("Quorvel") != B_OK || !kit::media::wait_for_beeps(10000000))
        return 2;
    kit::media::BeepReport report = kit::media::beep_report();
    if (report.requested != 2 || report.played != 0 ||
        report.lastOutcome.compare(0, 9, "no audio:") != 0)
        return 3;
    std::string text = read_file(log);
    return std::count(text.begin(), text.end(), '\n') == 2 && text.find("\tno audio:") != text.npos
               ? 0
               : 4;
}

int play_without_settings_folder(const std::string& folder)
{
    // The settings folder is a plain file, so no mapping can be written or read.
    write_file(folder + "/beep-test", "in the way");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (add_system_beep_event("Quorvel") == B_OK)
        return 2;
    if (system_beep("Quorvel") != B_OK || !kit::media::wait_for_beeps(10000000))
        return 3;
    kit::media::BeepReport report = kit::media::beep_report();
    return report.played == 1 && report.lastFile == kit::media::default_sound_path() ? 0 : 4;
}

TEST_F(BeepPlaying, UnwritableSettingsStillSoundTheRegisteredEvent)
{
    EXPECT_EXIT(finish_child(fFolder, play_without_settings_folder(fFolder)),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(BeepPlaying, NoDeviceIsNoFailure)
{
    EXPECT_EXIT(finish_child(fFolder, play_without_device(fLog)), ::testing::ExitedWithCode(0), "");
}

} // namespace
