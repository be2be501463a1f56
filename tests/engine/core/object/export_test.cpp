// The engine library exports its classes: the class records and the
// virtual table of CKvoObject appear in its dynamic symbol table.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// POSIX leaves the declaration of environ to the program. It is passed on so that the child runs
// with the same environment as the test.
extern char** environ;

namespace {

// Runs a program found on PATH with the arguments and answers its output,
// or false when it could not be run.
bool RunProgram(const char* program, const char* argument1, const char* argument2, std::string* output)
{
    // The child writes to fds[1] and this process reads from fds[0].
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts: its standard output becomes the
    // pipe, and the read end, which it does not need, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument1), const_cast<char*>(argument2), nullptr};
    pid_t pid;
    // Searches PATH for the program. A failure to start is reported as the return value, not
    // through errno.
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its copy of the write end. While it is open, the read loop below
    // would never see the end of the output and would hang.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    // The pipe is emptied before waiting for the child. In the other order, a child with more
    // output than the pipe holds would block on writing while this process waits for it to exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Also reaps the child, so it does not remain as a zombie.
    waitpid(pid, &status, 0);
    // Death by a signal or a nonzero exit code counts as failure, even if some output was
    // collected.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ZorvcoreExports, ClassRecordsAndObjectVtableAreInTheDynamicSymbols)
{
    std::string library = std::string(ZORV_STAGE_DIR) + "/player/libzorvcore.so";
    std::string symbols;
    // The options select the dynamic symbols and demangle them, so the names below are in the
    // demangler's spelling, such as "char const*" and "unsigned long".
    if (!RunProgram("nm", "-DC", library.c_str(), &symbols))
        GTEST_SKIP() << "nm is not available";
    // Each name is searched as a substring of the whole listing, so addresses and symbol types
    // around it do not matter. The interpolator entries check that the template is exported for
    // each of these value types.
    for (const char* name : {"vtable for CKvoObject", "CKvoObject::m_class", "CKvoObject::m_classdata",
                             "CKvoField::m_class", "CKvoMField::m_class", "CKvoSFBool::m_class",
                             "CKvoMFVec3f::m_class", "CKvoField::m_callbackvalue_changed",
                             "CKvoClass::FindClassMember(char const*)", "CKvoString::Clone() const",
                             "cThread::Begin(eKvoThreadPriority, int)", "KvoAllocate(unsigned long)",
                             "CKvoError::CKvoError(char const*)", "CKvoBindableNode::m_class",
                             "CKvoSensor::m_class", "vtable for CKvoSensor", "CKvoMetadataNode::m_class",
                             "CKvoMetadataDouble::m_class", "CKvoMetadataFloat::m_class",
                             "CKvoMetadataInteger::m_class", "CKvoMetadataSet::m_class",
                             "CKvoMetadataString::m_class", "CKvoTime::GetCurrentTime()",
                             "CKvoInterpolatorCore<point3>::SetKey(CKvoArray<float>*)",
                             "CKvoInterpolatorCore<sKvoRotation>::SetKeyValue(CKvoArray<sKvoRotation>*)",
                             "CKvoInterpolatorCore<color3>::SetKeyVelocity(CKvoArray<color3>*)",
                             "CKvoInterpolatorCore<sKvoPoint2>::SetClosed(bool)",
                             "CKvoInterpolatorCore<float>::SetValue(float const&)"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
}

} // namespace
