// The command line: every message with its trigger, the order of the words,
// the command file, and the validation of the whole.
#include <sys/stat.h>

#include <filesystem>

#include "migr_test_support.h"
#include "migrator/MigrOptions.h"
#include "platform/common/run_key.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fsapi/fsapi.h"
#include "migrator/MigrUsage.h"

namespace {

// The program name, passed as the first word of every command line; it appears in the messages
// about -cmdfile and unknown commands, shapes the usage text, and must come back as
// applicationName.
const char* const prog = "keldo";

// Fixture whose SetUp builds, in the scratch directory, every file a refusal or a pass below
// names, so each case fails only for the reason it is meant to show.
class OptionsTest : public mt::ScratchTest {
 protected:
  // The base set-up runs first, so the files below land in the scratch directory it provides.
  void SetUp() override {
    mt::ScratchTest::SetUp();
    mt::writeText("a.tar", "");
    // b.tar exists but gets mode 0 next, so the "Invalid file permission" cases for -in, -cfg and
    // -cmdfile fail on reading, not on existence.
    mt::writeText("b.tar", "");
    ::chmod("b.tar", 0);
    // ro.out gets mode 0444 next, so -out and -log, which write, refuse it for its permission.
    mt::writeText("ro.out", "");
    ::chmod("ro.out", 0444);
    mt::writeText("c.cfg", "");
    ::mkfifo("fifo", 0666);
    // A directory the cases name to show that -out wants a regular file; as a log it passes the
    // option check.
    std::filesystem::create_directory("dir");
    // An existing readable file whose path has more than 1023 characters.
    std::string dir = ".";
    // Each of the 11 components has 95 characters, so no single name is long, but "." plus 11
    // times 96 characters is 1057, and "/f" makes 1059, above the 1023-character limit.
    for (int i = 0; i < 11; ++i) dir += "/" + std::string(95, 'd');
    std::filesystem::create_directories(dir);
    // The file exists and can be read, so with -in, -cfg or -cmdfile the only fault left is its
    // length.
    longExisting_m = dir + "/f";
    mt::writeText(longExisting_m, "");
  }
  // Options are global, so defaults are reset before every parse; otherwise a value from an
  // earlier case would carry into the next. The words are taken by value, so prepending prog
  // leaves the caller's list untouched.
  MigrCmdOutcome run(std::vector<std::string> words) {
    setOptionDefaults();
    words.insert(words.begin(), prog);
    return readCommandLine(words);
  }
  std::string longExisting_m;
};

// The usage text that every refusal in these tests appends after its message.
std::string usage() { return usageText(prog); }

// Each case must end the run with MIGR_USAGE_STATUS and print its message followed by the usage
// text. An empty message, as for "-in" with no value or "-nt" as the last word, means the usage
// text alone. Messages are compared byte for byte, so the space after the colon, present in some
// and absent in others, matters.
TEST_F(OptionsTest, EveryMessageWithItsTrigger) {
  // 1024 characters is one past the 1023 a file name may have; it is used for -out and -log, which
  // need no existing file.
  const std::string over1023(1024, 'n');
  const std::string chars19(19, 'v');
  // Twenty characters is one too many for -name, -from, -to, -nt, -chain and -ext; ValuesAndFlags
  // shows that 19 are accepted for -name.
  const std::string chars20(20, 'v');
  const struct {
    std::vector<std::string> words;
    std::string message;  // followed by the usage text, status 10
  } cases[] = {
      {{"-in"}, ""},
      {{"-in", "a.tar", "-nt"}, ""},
      {{"-in", "missing.tar"}, " [ERROR] -in : Bad file name for -in.\nmissing.tar: No such file or directory\n"},
      {{"-in", "b.tar"}, " [ERROR] -in : Invalid file permission for -in.\n"},
      {{"-in", longExisting_m}, " [ERROR] -in : File name too big for -in.\n"},
      {{"-cfg", "missing.cfg"}, " [ERROR] -cfg : Bad file name for -cfg.\nmissing.cfg: No such file or directory\n"},
      {{"-cfg", "b.tar"}, " [ERROR] -cfg : Invalid file permission for -cfg.\n"},
      {{"-cfg", longExisting_m}, " [ERROR] -cfg : File name too big for -cfg.\n"},
      {{"-out", "ro.out"}, " [ERROR] -out : Invalid file permission for -out.\n"},
      {{"-out", over1023}, " [ERROR] -out :File name too big for -out.\n"},
      {{"-log", "ro.out"}, " [ERROR] -log : Invalid file permission for -log.\n"},
      {{"-log", over1023}, " [ERROR] -log :File name too big for -log.\n"},
      {{"-out", "fifo"}, " [ERROR] fifo : not a regular file for -out.\n"},
      {{"-out", "dir"}, " [ERROR] dir : not a regular file for -out.\n"},
      {{"-out", "/dev/null"}, " [ERROR] /dev/null : not a regular file for -out.\n"},
      {{"-out", "newname/"}, " [ERROR] newname/ : not a regular file for -out.\n"},
      {{"-out", "a.tar/"}, " [ERROR] a.tar/ : not a regular file for -out.\n"},
      {{"-name", chars20}, " [ERROR] -name :Database name too big for -name.\n"},
      {{"-name", "a\nb"}, " [ERROR] -name :Invalid database name for -name.\n"},
      {{"-name", "a\r"}, " [ERROR] -name :Invalid database name for -name.\n"},
      {{"-name", "\ta"}, " [ERROR] -name :Invalid database name for -name.\n"},
      {{"-name", "a\x7f"}, " [ERROR] -name :Invalid database name for -name.\n"},
      {{"-in", "a\nb.tar"}, " [ERROR] -in :Invalid file name for -in.\n"},
      {{"-cfg", "a\nb.tar"}, " [ERROR] -cfg :Invalid file name for -cfg.\n"},
      {{"-in", "a.tar", "-out", "o\n.tar"}, " [ERROR] -out :Invalid file name for -out.\n"},
      {{"-in", "a.tar", "-out", "o.tar\r"}, " [ERROR] -out :Invalid file name for -out.\n"},
      {{"-in", "a.tar", "-log", "run\t.log"}, " [ERROR] -log :Invalid file name for -log.\n"},
      {{"-in", "a.tar", "-log", "run.log\x7f"}, " [ERROR] -log :Invalid file name for -log.\n"},
      {{"-in", "a.tar", "-log", "\x1brun.log"}, " [ERROR] -log :Invalid file name for -log.\n"},
      {{"-cmdfile", "a\nb.tar"}, " [ERROR] keldo :Invalid file name for -cmdfile.\n"},
      {{"-from", chars20}, " [ERROR] -from :Version string too big for -from.\n"},
      {{"-to", chars20}, " [ERROR] -to :Version string too big for -to.\n"},
      {{"-nt", chars20}, " [ERROR] -nt :Value too big for -nt.\n"},
      {{"-chain", chars20}, " [ERROR] -chain :Value too big for -chain.\n"},
      {{"-ext", chars20}, " [ERROR] -ext :Value too big for -ext.\n"},
      {{"-loopback", "1234567890"}, " [ERROR] -loopback :Value too big for -loopback.\n"},
      {{"-nt", "NANT A"}, " [ERROR] -nt :Invalid value for -nt.\n"},
      {{"-chain", "A\tB"}, " [ERROR] -chain :Invalid value for -chain.\n"},
      {{"-ext", "e\n"}, " [ERROR] -ext :Invalid value for -ext.\n"},
      {{"-loopback", "1\r"}, " [ERROR] -loopback :Invalid value for -loopback.\n"},
      {{"-bogus"}, " [ERROR] keldo : Bad command [-bogus] specified\n"},
      {{"-IN", "a.tar"}, " [ERROR] keldo : Bad command [-IN] specified\n"},
      {{"-bogus", "-ver"}, " [ERROR] keldo : Bad command [-bogus] specified\n"},
      {{"-cmdfile", "missing.cmd"},
       " [ERROR] keldo : Bad file name for -cmdfile.\nmissing.cmd: No such file or directory\n"},
      {{"-cmdfile", "b.tar"}, " [ERROR] keldo : Invalid file permission for -cmdfile.\n"},
      {{"-cmdfile", longExisting_m}, " [ERROR] keldo : File name too big for -cmdfile.\n"},
      {{}, " [ERROR] Mandatory parameter -in not specified\n"},
      {{"-trc"}, " [ERROR] Mandatory parameter -in not specified\n"},
      {{"-in", "a.tar", "-out", "./a.tar"}, " [ERROR] Input database have same name as output database\n"},
      {{"-in", "a.tar", "-out", "a.tar", "-log", "a.tar"},
       " [ERROR] Input database have same name as output database\n"},
      {{"-in", "a.tar", "-log", "./a.tar"}, " [ERROR] Input database have same name as logfile\n"},
      {{"-in", "a.tar", "-out", "x.log", "-log", "./x.log"}, " [ERROR] Output database have same name as logfile\n"},
      {{"-in", "a.tar", "-cfg", "a.tar"}, " [ERROR] Configuration file have same name as input database\n"},
      {{"-in", "a.tar", "-cfg", "c.cfg", "-out", "c.cfg"},
       " [ERROR] Configuration file have same name as output database\n"},
      {{"-in", "a.tar", "-cfg", "c.cfg", "-log", "./c.cfg"}, " [ERROR] Configuration file have same name as logfile\n"},
      {{"-in", "dmMigrated.tar"}, " [ERROR] dmMigrated.tar : is also the input database\n"},
      {{"-in", "a.tar", "-log", "dmMigrated.tar"}, " [ERROR] dmMigrated.tar : is also the logfile\n"},
      {{"-in", "a.tar", "-cfg", "dmMigrated.tar"}, " [ERROR] dmMigrated.tar : is also the configuration file\n"},
      {{"-dbg", "-in", "dmModified.tar"}, " [ERROR] dmModified.tar : is also the input database\n"},
      {{"-in", "trc.log", "-trc"}, " [ERROR] trc.log : is also the input database\n"},
      {{"-in", "a.tar", "-cfg", "trc.log", "-trc"}, " [ERROR] trc.log : is also the configuration file\n"},
      {{"-in", "a.tar", "-out", "trc.log", "-trc"}, " [ERROR] trc.log : is also the output database\n"},
      {{"-in", "a.tar", "-log", "./trc.log", "-trc"}, " [ERROR] trc.log : is also the logfile\n"},
      {{"-cmdfile", "self.cmd"}, " [ERROR] self.cmd : is also the command file\n"},
      {{"-cmdfile", "out.cmd"}, " [ERROR] ./out.cmd : is also the command file\n"},
      {{"-cmdfile", "trc.cmd"}, " [ERROR] trc.log : is also the command file\n"},
      {{"-cap", "-log", "c.cfg", "-cfg", "c.cfg"}, " [ERROR] Configuration file have same name as logfile\n"},
  };
  // The file with a newline in its name exists and can be read, so -in, -cfg and -cmdfile refuse
  // it only for the control character.
  mt::writeText("a\nb.tar", "");  // a readable file all the same
  // A command file that names itself as the log is refused with "is also the command file", naming
  // the file as given.
  mt::writeText("self.cmd", "-in a.tar -log self.cmd");
  // Naming itself as the output through "./out.cmd" is refused too, and the message quotes the
  // name in that spelling.
  mt::writeText("out.cmd", "-in a.tar -out ./out.cmd");
  // -trc makes a trace log named trc.log; the link created next points it at this command file, so
  // the message names trc.log.
  mt::writeText("trc.cmd", "-in a.tar -trc");
  ::symlink("trc.cmd", "trc.log");
  // The default output names must exist so that -in and -cfg accept them. The cases show that
  // dmMigrated.tar clashes unless -out is given, and that dmModified.tar clashes under -dbg.
  mt::writeText("dmMigrated.tar", "");
  mt::writeText("dmModified.tar", "");
  for (const auto& c : cases) {
    MigrCmdOutcome outcome = run(c.words);
    std::string words;
    // Words are cut to 30 characters so the 1024- and 1059-character arguments do not flood a
    // failure message.
    for (const std::string& w : c.words) words += w.substr(0, 30) + " ";
    EXPECT_TRUE(outcome.endsRun) << words;
    EXPECT_EQ(MIGR_USAGE_STATUS, outcome.status) << words;
    EXPECT_EQ(c.message + usage(), outcome.text) << words;
  }
}

// The default names stand for other files than the run's own: the run goes on.
TEST_F(OptionsTest, DefaultNamesOfOtherFilesPass) {
  // A file with the default output name and content from elsewhere; it is refused only where the
  // run would write over it.
  mt::writeText("dmMigrated.tar", "an earlier run's output");
  // Here trc.log is a plain file, not the link to a command file used above, so "-trc" with it
  // passes.
  mt::writeText("trc.log", "an earlier run's trace");
  // "-log /dev/null" passes, though "-out /dev/null" is refused; "-cap -trc" passes with no -in at
  // all.
  const std::vector<std::string> passing[] = {
      {"-in", "a.tar", "-trc"},
      {"-dbg", "-in", "dmMigrated.tar"},
      {"-in", "dmMigrated.tar", "-out", "new.tar"},
      {"-in", "a.tar", "-log", "/dev/null"},
      {"-cap", "-trc"},
  };
  for (const auto& words : passing) {
    const MigrCmdOutcome outcome = run(words);
    EXPECT_FALSE(outcome.endsRun) << words[1] << " " << outcome.text;
  }
}

// The names the run makes for itself, however a name given spells or reaches
// them, are none of the files it writes by a name given; the same names in
// another directory, of another key or without a temporary's suffix are.
TEST_F(OptionsTest, TheRunsOwnNamesAreRefusedAsFilesGiven) {
  // The key that the run's own names end in; the cases build those names from it so they match
  // this run.
  const std::string key = run_key();
  // The work directory's name exists as a file, so -cfg, which needs an existing file, reaches the
  // name check.
  const std::string base = "baseDir_" + key;
  mt::writeText(base, "");
  mt::writeText("prozone_" + key, "");
  // A link to that name shows that a name reached through a link is refused, not only one spelled
  // out.
  std::filesystem::create_symlink(base, "site.cfg");
  const struct {
    std::vector<std::string> words;
    std::string message;  // followed by the usage text, status 10
  } cases[] = {
      {{"-in", "a.tar", "-out", "to_" + key}, "to_" + key + " : is also the work directory"},
      {{"-in", "a.tar", "-out", "./to_" + key}, "./to_" + key + " : is also the work directory"},
      {{"-in", "a.tar", "-log", dir_m + "/from_" + key}, dir_m + "/from_" + key + " : is also the work directory"},
      {{"-in", "a.tar", "-cfg", base}, base + " : is also the work directory"},
      {{"-in", "a.tar", "-cfg", "site.cfg"}, "site.cfg : is also the work directory"},
      {{"-dbg", "-in", "a.tar", "-out", base}, base + " : is also the work directory"},
      {{"-in", "a.tar", "-cfg", "prozone_" + key}, "prozone_" + key + " : is also the zone file"},
      {{"-in", "a.tar", "-out", "prozone_" + key}, "prozone_" + key + " : is also the zone file"},
      {{"-in", "a.tar", "-out", ".tar_" + key + "_x"}, ".tar_" + key + "_x : is also a temporary of the run"},
      {{"-in", "a.tar", "-log", "dir/.tmp_" + key + "_x"}, "dir/.tmp_" + key + "_x : is also a temporary of the run"},
      {{"-in", "a.tar", "-out", "dir/.pair_" + key + "_x"}, "dir/.pair_" + key + "_x : is also a temporary of the run"},
  };
  // Each refusal ends the run with the usage status, and its text is the message framed by "
  // [ERROR] " and a newline, then the usage text.
  for (const auto& c : cases) {
    const MigrCmdOutcome outcome = run(c.words);
    EXPECT_TRUE(outcome.endsRun) << c.message;
    EXPECT_EQ(MIGR_USAGE_STATUS, outcome.status) << c.message;
    EXPECT_EQ(" [ERROR] " + c.message + "\n" + usage(), outcome.text);
  }
  // A name in another directory, with extra characters after the key, with characters between the
  // prefix and the key, or without the temporary's "_x" suffix is not the run's own, so it passes.
  const std::vector<std::string> passing[] = {
      {"-in", "a.tar", "-out", "dir/to_" + key},
      {"-in", "a.tar", "-out", "to_" + key + "0"},
      {"-in", "a.tar", "-log", "from_0_" + key},
      {"-in", "a.tar", "-out", ".tar_" + key},
  };
  for (const auto& words : passing) {
    const MigrCmdOutcome outcome = run(words);
    EXPECT_FALSE(outcome.endsRun) << words.back() << ": " << outcome.text;
  }
}

// The words are read in order, and help or version acts where it is met. An earlier fault is
// reported instead, as "-in missing.tar -help" shows. Words after -ver are never checked, so
// "-bogus" and the value missing after a trailing "-in" change nothing.
TEST_F(OptionsTest, HelpAndVersionActWhenReached) {
  const struct {
    std::vector<std::string> words;
    std::string text;
  } cases[] = {
      {{"-help"}, usage()},
      {{"-help", "-cmdfile"}, helptagText("-cmdfile", prog)},
      {{"-help", "-in"}, "Unrecognized tag OR Detailed help not available for the option -in\n"},
      {{"-in", "missing.tar", "-help"},
       " [ERROR] -in : Bad file name for -in.\nmissing.tar: No such file or directory\n" + usage()},
      {{"-ver"}, versionText()},
      {{"-ver", "-bogus"}, versionText()},
      {{"-trc", "-ver", "-in"}, versionText()},
  };
  for (const auto& c : cases) {
    MigrCmdOutcome outcome = run(c.words);
    EXPECT_TRUE(outcome.endsRun);
    // Only the first word is streamed on failure, because it tells apart the help and version
    // cases.
    EXPECT_EQ(c.text, outcome.text) << c.words[0];
  }
  // Help and version end the run with status 0, not the usage status the refusals give.
  EXPECT_EQ(0, run({"-help"}).status);
  EXPECT_EQ(0, run({"-ver", "-bogus"}).status);
}

TEST_F(OptionsTest, ValuesAndFlags) {
  // The 19-character name and the 9-digit loopback are one below the lengths refused in
  // EveryMessageWithItsTrigger.
  MigrCmdOutcome outcome = run({"-in", "a.tar", "-to", "A4.400", "-to", "A4.500", "-name", std::string(19, 'n'),
                                "-loopback", "123456789", "-chain", "-trc", "-cap", "-append", "-dbg"});
  ASSERT_FALSE(outcome.endsRun) << outcome.text;
  EXPECT_EQ("A4.500", toVersion);  // the last one wins
  EXPECT_EQ(std::string(19, 'n'), databaseName);
  EXPECT_EQ("123456789", loopback);
  // "-trc" is used up as the value of -chain, which is why trcFlag stays 0 on the next lines.
  EXPECT_EQ("-trc", chain);  // a value is the next word, whatever it is
  // -chain sets nceFlag; Defaults shows that -loopback alone does not.
  EXPECT_TRUE(nceFlag);
  EXPECT_EQ(0, trcFlag);
  EXPECT_EQ(1, capFlag);
  EXPECT_EQ(1, logAppend);
  // -dbg is what sets interactiveMode.
  EXPECT_EQ(1, interactiveMode);
  EXPECT_EQ(prog, applicationName);
  // Blanks and other than ASCII characters are a name's own.
  ASSERT_FALSE(run({"-in", "a.tar", "-name", "site A \xc3\xa9"}).endsRun);
  EXPECT_EQ("site A \xc3\xa9", databaseName);
}

TEST_F(OptionsTest, Defaults) {
  ASSERT_FALSE(run({"-in", "a.tar"}).endsRun);
  EXPECT_EQ("dbtool.cfg", cfgFile);
  EXPECT_EQ("logfile.log", logFile);
  // Without -out the output name is the literal "EMPTY".
  EXPECT_EQ("EMPTY", outputFile);
  EXPECT_EQ("", toVersion);
  // The default database name is built from the build number between "dmMigr_" and a trailing
  // underscore.
  EXPECT_EQ(std::string("dmMigr_") + migrBuildNumber() + "_", databaseName);
  EXPECT_FALSE(nceFlag);
  EXPECT_FALSE(run({"-in", "a.tar", "-loopback", "1"}).endsRun);
  EXPECT_FALSE(nceFlag);  // -loopback alone makes no NCE run
}

// The log may be a character device; the tool's own log name is never a link,
// while a link the operator names is taken. A log the gate refuses otherwise
// passes the option check: the early log says, in the node's own words, that
// it cannot be opened, through the target the check resolved.
TEST_F(OptionsTest, LogNamesThatAreNoPlainFile) {
  // A character device is taken as the log, unlike -out.
  EXPECT_FALSE(run({"-in", "a.tar", "-log", "/dev/null"}).endsRun);
  // The default log name is made a link to the configuration file, so the first case shows the
  // tool refusing its own name when it is a link.
  std::filesystem::create_symlink("c.cfg", "logfile.log");
  const struct {
    std::vector<std::string> words;
    int refusal;
  } cases[] = {
      {{"-in", "a.tar"}, FS_ENOTREG},
      {{"-in", "a.tar", "-log", "fifo"}, 0},
      {{"-in", "a.tar", "-log", "dir"}, 0},
      {{"-in", "a.tar", "-log", "nodir/x.log"}, -ENOENT},
      {{"-in", "a.tar", "-log", "x.log/"}, 0},
  };
  for (const auto& c : cases) {
    const MigrCmdOutcome outcome = run(c.words);
    EXPECT_FALSE(outcome.endsRun) << c.words.back() << ": " << outcome.text;
    // The registry of run files is emptied and refilled from this parse alone, so a target from an
    // earlier case cannot answer.
    fsRunFilesClear();
    noteRunFiles();
    const FsTarget* log = fsRunTarget(fsRoleLog);
    ASSERT_NE(log, nullptr);
    // Only the link under the tool's own name and the path with a missing directory carry a
    // refusal; the FIFO, the directory and the name with a trailing slash carry 0.
    EXPECT_EQ(log->refusal, c.refusal) << c.words.back();
    // Even without a recorded refusal, none of these targets may be written in place, so the
    // failure comes when the log is opened, not from the option check.
    EXPECT_NE(fsTargetWritable(*log, FsWriteWay::inPlace, true), 0) << c.words.back();
  }
  fsRunFilesClear();
  // The same link, named by the operator, is taken, and the log is marked as not named by the
  // tool.
  EXPECT_FALSE(run({"-in", "a.tar", "-log", "logfile.log"}).endsRun);
  EXPECT_FALSE(logNamedByTool);
}

TEST_F(OptionsTest, CapNeedsNoInput) {
  // -cap alone passes, although "-trc" alone is refused for the missing -in.
  MigrCmdOutcome outcome = run({"-cap"});
  EXPECT_FALSE(outcome.endsRun) << outcome.text;
}

TEST_F(OptionsTest, CommandFilesOfEveryLayoutGiveTheSameWords) {
  // Blanks, tabs, CR LF, a missing final newline and blank lines all separate words alike, so
  // every layout yields "-in a.tar -trc".
  const char* const layouts[] = {"-in a.tar -trc", "-in a.tar -trc\n", "-in a.tar -trc\r\n", "\t-in\ta.tar \t-trc\t\n",
                                 "\n\n-in   a.tar\n-trc"};
  for (const char* layout : layouts) {
    mt::writeText("c.cmd", layout);
    MigrCmdOutcome outcome = run({"-cmdfile", "c.cmd"});
    EXPECT_FALSE(outcome.endsRun) << outcome.text;
    EXPECT_EQ("a.tar", inputFile);
    EXPECT_EQ(1, trcFlag);
    // cmdFile keeps the command file's name as given.
    EXPECT_EQ("c.cmd", cmdFile);
  }
}

TEST_F(OptionsTest, CommandFileFaults) {
  // Only blanks, tabs and line ends, so the file holds no words and is refused as empty.
  mt::writeText("blank.cmd", " \t\r\n \n");
  // The check on the file's type is what refuses the directory.
  std::filesystem::create_directory("dir.cmd");  // exists and may be read, but is no file
  EXPECT_EQ(" [ERROR] blank.cmd : Command file is empty.\n" + usage(), run({"-cmdfile", "blank.cmd"}).text);
  EXPECT_EQ(" [ERROR] dir.cmd : not a regular file for -cmdfile.\n" + usage(), run({"-cmdfile", "dir.cmd"}).text);
  // -cmdfile with no name gives the usage text with no message.
  EXPECT_EQ(usage(), run({"-cmdfile"}).text);
}

TEST_F(OptionsTest, ACommandFileNamingItselfEnds) {
  // The file names itself again through -cmdfile; the parse still finishes with the file's other
  // words applied.
  mt::writeText("self.cmd", "-cmdfile self.cmd -in a.tar");
  MigrCmdOutcome outcome = run({"-cmdfile", "self.cmd"});
  EXPECT_FALSE(outcome.endsRun) << outcome.text;
  EXPECT_EQ("a.tar", inputFile);
}

TEST_F(OptionsTest, FourWordsOverruleTheCommandFile) {
  // b.tar cannot be read, so the parse would fail if this file's "-in b.tar" were used.
  mt::writeText("c.cmd", "-in b.tar -trc");
  mt::writeText("a2.tar", "");
  // With four words on the command line, the command file's words are ignored: the input stays
  // a2.tar and -trc is not applied.
  MigrCmdOutcome outcome = run({"-in", "a2.tar", "-cmdfile", "c.cmd"});
  EXPECT_FALSE(outcome.endsRun) << outcome.text;
  EXPECT_EQ("a2.tar", inputFile);
  EXPECT_EQ(0, trcFlag);
}

TEST_F(OptionsTest, NoWordsReadTheDefaultCommandFileWhenItExists) {
  // With no words and no dbtool.cmd, the run is refused for the missing -in.
  EXPECT_EQ(" [ERROR] Mandatory parameter -in not specified\n" + usage(), run({}).text);
  // Once dbtool.cmd exists in the working directory, an empty command line reads its words.
  mt::writeText("dbtool.cmd", "-in a.tar -append\n");
  MigrCmdOutcome outcome = run({});
  EXPECT_FALSE(outcome.endsRun) << outcome.text;
  EXPECT_EQ("a.tar", inputFile);
  EXPECT_EQ(1, logAppend);
}

}  // namespace
