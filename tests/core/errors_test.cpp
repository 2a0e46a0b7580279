// The error state, its texts and the runtime log.
#include "core/errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/project_settings.h"
#include "tests/support/test_support.h"

using namespace vantrel;

// The text is the code in at least four digits, zero padded, then a name. Codes with no name, such
// as 8, 21 and 12345, get "unknown error", and 12345 keeps all five digits.
TEST(Errors, TextsAndRecording) {
  clearError();
  EXPECT_STREQ(getErrorText().text(), "0000 success");
  // raiseError takes its line from the position set here, so errorLine becomes 12.
  setSourcePosition(1, 12);
  raiseError(ERR_NO_SUCH_FILE);
  EXPECT_EQ(errorState().errorLine, 12);
  EXPECT_STREQ(getErrorText().text(), "0003 no such file");
  struct Case { int code; const char* text; };
  const Case cases[] = {{7, "0007 out of memory"}, {8, "0008 unknown error"}, {9, "0009 out of bounds"},
                        {20, "0020 out of data"},  {21, "0021 unknown error"}, {12345, "12345 unknown error"}};
  for (const Case& c : cases) {
    raiseError(c.code);
    EXPECT_STREQ(getErrorText().text(), c.text);
  }
  clearError();
  EXPECT_EQ(errorState().errorCode, 0);
  EXPECT_EQ(errorState().errorLine, 12);  // clearing keeps the line
}

// The log file is ErrorLog.txt under TMPDIR. Texts are appended with no newline added, an empty
// text adds nothing, and a null pointer is written as "NULL", which gives "first\nNULL\nlast".
TEST(Errors, LogAppendsTextUnchangedAndNullAsNULL) {
  test::TemporaryFolder tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  appendToLog("first\n");
  appendToLog("");
  appendToLog(nullptr);
  appendToLog("\nlast");
  EXPECT_EQ(test::readWholeFile(tmp.file("ErrorLog.txt")), "first\nNULL\nlast");
  EXPECT_STREQ(runtimeLogPath().text(), (tmp.path() + "/ErrorLog.txt").c_str());
  unsetenv("TMPDIR");
}

// When TMPDIR names a folder that does not exist, the append returns quietly and creates neither
// the folder nor the file.
TEST(Errors, LogFailureIsSilent) {
  test::TemporaryFolder tmp;
  std::string missing = tmp.path() + "/no/such/folder";
  setenv("TMPDIR", missing.c_str(), 1);
  appendToLog("lost\n");
  EXPECT_FALSE(test::fileExists(missing));
  unsetenv("TMPDIR");
}

TEST(Errors, DebugOutputGoesToTheSinkWithItsPrefix) {
  // The sink is a lambda without captures, so it can only reach a static. Clearing it first keeps
  // text from an earlier run out of the check.
  static std::string captured;
  captured.clear();
  setDebugOutputSink([](const char* text) { captured += text; });
  debugOutput("hello\n");
  setDebugOutputSink(nullptr);
  // Every debug output text reaches the sink with "TX" put before it.
  EXPECT_EQ(captured, "TXhello\n");
}

// The assertion line names the value that failed, which is always zero, then the program ends
// with code 21.
TEST(ErrorsDeathTest, AFailedAssertionReportsZero) {
  // Both zeros, the negative one included, must print as "Value = 0".
  for (double value : {0.0, -0.0}) {
    EXPECT_EXIT(
        {
          setDebugOutputSink([](const char* text) { std::fputs(text, stderr); });
          setShutdownFunction([] { std::fprintf(stderr, "ended with code %d\n", errorState().errorCode); });
          assertValue(value);
        },
        ::testing::ExitedWithCode(0),
        "^TXAssertion: Value = 0\nvantrel: ended by error 0021 unknown error\nended with code 21\n$");
  }
}

// The end trace of debug mode: the error line less one wraps as a 32-bit number.
TEST(ErrorsDeathTest, TheDebugModeEndTraceWrapsTheErrorLine) {
  test::TemporaryFolder tmp;
  EXPECT_EXIT(
      {
        setenv("TMPDIR", tmp.path().c_str(), 1);
        projectSettings().debugMode = 1;
        setShutdownFunction([] { std::fputs(test::readWholeFile(runtimeLogPath().text()).c_str(), stderr); });
        setSourcePosition(4, INT_MIN);
        raiseError(ERR_OUT_OF_BOUNDS);
        endProgram();
      },
      ::testing::ExitedWithCode(0), "^-End On Line\n9\n2147483647\n-2147483648\n4\n$");
}
