// A run with no terminal at all (a new session without a controlling terminal, output to a
// file, as from cron): no display, nothing but the program's own output in the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "tools/display_demo_screen.h"

namespace {

TEST(DisplayDetached, NoTerminalMeansNoDisplayAndNoEscapesInTheOutput) {
  test_support::TempDir Folder;
  Folder.WriteFile("stop", "");
  const std::string Output = Folder.PathOf("out.txt");
  const std::string StopFile = Folder.PathOf("stop");
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID);
  char* Argv[] = {const_cast<char*>(KALMEX_DISPLAY_DEMO), const_cast<char*>("wait"),
                  const_cast<char*>(StopFile.c_str()), nullptr};
  char Term[] = "TERM=xterm-256color";
  char* Environment[] = {Term, nullptr};
  pid_t Child = -1;
  ASSERT_EQ(posix_spawn(&Child, Argv[0], &Actions, &Attributes, Argv, Environment), 0);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), DemoNoDisplayStatus);
  EXPECT_EQ(Folder.ReadFile("out.txt"), "");
}

}  // namespace
