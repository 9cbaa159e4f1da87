// A FUSE file system for the tests of a mount that stops answering, mounted in a mount
// namespace of its own so that no other process on the machine ever meets it.
//   silent_fuse serve MOUNTPOINT [ERRNO]
//     mounts an empty folder of 1,000 blocks (type fuse.silent) at MOUNTPOINT, looks at it
//     once, writes "mounted" on standard output and answers until the test stops it
//     (SIGSTOP). Nothing it answers is cached, so every later look waits for it. With ERRNO
//     (a number), every call after that look fails with that error instead, as on a share
//     whose server has gone (ENOTCONN), that refuses (EACCES) or is interrupted (EINTR).
//   silent_fuse enter PID FOLDER PROGRAM [ARGUMENT...]
//     runs PROGRAM in FOLDER inside the mount namespace of the server PID.
#define FUSE_USE_VERSION 34
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The error that every call answers with, once set; 0 while it answers.
std::atomic<int> Failure{0};

// True when the call has been answered with the failure.
bool AnsweredWithFailure(fuse_req_t Request) {
  const int Error = Failure.load();
  if (Error != 0) {
    fuse_reply_err(Request, Error);
  }
  return Error != 0;
}

void GetAttributes(fuse_req_t Request, fuse_ino_t Inode, fuse_file_info* /*File*/) {
  if (AnsweredWithFailure(Request)) {
    return;
  }
  if (Inode != FUSE_ROOT_ID) {
    fuse_reply_err(Request, ENOENT);
    return;
  }
  struct stat Status {};
  Status.st_ino = Inode;
  Status.st_mode = S_IFDIR | 0755;
  Status.st_nlink = 2;
  fuse_reply_attr(Request, &Status, 0.0);
}

void LookUp(fuse_req_t Request, fuse_ino_t /*Parent*/, const char* /*Name*/) {
  if (AnsweredWithFailure(Request)) {
    return;
  }
  fuse_reply_err(Request, ENOENT);
}

void FileSystemFigures(fuse_req_t Request, fuse_ino_t /*Inode*/) {
  if (AnsweredWithFailure(Request)) {
    return;
  }
  struct statvfs Figures {};
  Figures.f_bsize = 4096;
  Figures.f_frsize = 4096;
  Figures.f_blocks = 1000;
  Figures.f_bfree = 500;
  Figures.f_bavail = 500;
  Figures.f_namemax = 255;
  fuse_reply_statfs(Request, &Figures);
}

int Serve(const char* MountPoint, int FailWith) {
  // A namespace of our own whose mounts go nowhere else.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return 6;
  }
  char Name[] = "silent_fuse";
  char Option[] = "-o";
  char Options[] = "fsname=silent,subtype=silent";
  char* Given[] = {Name, Option, Options, nullptr};
  fuse_args Args = FUSE_ARGS_INIT(3, Given);
  fuse_lowlevel_ops Operations{};
  Operations.getattr = GetAttributes;
  Operations.lookup = LookUp;
  Operations.statfs = FileSystemFigures;
  fuse_session* Session = fuse_session_new(&Args, &Operations, sizeof Operations, nullptr);
  if (Session == nullptr) {
    return 3;
  }
  if (fuse_session_mount(Session, MountPoint) != 0) {
    fuse_session_destroy(Session);
    return 4;
  }
  std::thread Loop([Session] { fuse_session_loop(Session); });
  struct stat Root {};
  struct stat Above {};
  const std::string Parent = std::string(MountPoint) + "/..";
  const bool Answers = stat(MountPoint, &Root) == 0 && stat(Parent.c_str(), &Above) == 0 &&
                       Root.st_dev != Above.st_dev;
  Failure = FailWith;
  std::puts(Answers ? "mounted" : "not mounted");
  std::fflush(stdout);
  Loop.join();
  fuse_session_unmount(Session);
  fuse_session_destroy(Session);
  return 0;
}

int Enter(const char* Server, const char* Folder, char** Program) {
  const std::string Namespace = std::string("/proc/") + Server + "/ns/mnt";
  const int Fd = open(Namespace.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0 || setns(Fd, CLONE_NEWNS) != 0 || chdir(Folder) != 0) {
    return 126;
  }
  execv(Program[0], Program);
  return 127;
}

}  // namespace

int main(int Count, char** Arguments) {
  if ((Count == 3 || Count == 4) && std::strcmp(Arguments[1], "serve") == 0) {
    return Serve(Arguments[2], Count == 4 ? std::atoi(Arguments[3]) : 0);
  }
  if (Count >= 5 && std::strcmp(Arguments[1], "enter") == 0) {
    return Enter(Arguments[2], Arguments[3], Arguments + 4);
  }
  return 2;
}
