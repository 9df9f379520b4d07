// Secrets given on the command line. Every user of the machine can read a
// process's arguments (/proc/<pid>/cmdline) for as long as it runs, so a
// program that takes a secret option ("-password x", "-password:x", also
// written with "--" or "\") copies its arguments into its own memory first
// thing in main and overwrites the secret values in the argument memory the
// kernel shows. It parses and hands on the copy; whatever it passes to another
// program leaves the secret options out (WithoutSecretOptions). An option is
// recognised as the parsers read it: their UTF-8 decoding ends an argument
// at its first byte that is not well-formed UTF-8, so "-password" followed
// by such a byte is the secret option too, and a value is masked to the end
// of its argument, bytes the parser did not read included. Before main
// runs, the value is readable all the same: only leaving the option out
// (and answering the program's question) keeps it from other users.
//
// Thread: construct before any thread starts.
#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class CPrivateArguments
{
public:
    // Copies argv (argc entries), then overwrites every byte of each secret
    // option's value in argv itself with 'x'.
    CPrivateArguments(int argc, char** argv);
    CPrivateArguments(const CPrivateArguments&) = delete;
    CPrivateArguments& operator=(const CPrivateArguments&) = delete;

    // The copy, as main's argc and argv (the vector ends with a null
    // pointer); QCoreApplication may take arguments out of it.
    int& Count() { return m_count; }
    char** Vector() { return m_vector.data(); }

private:
    std::vector<std::unique_ptr<char[]>> m_texts;
    std::vector<char*> m_vector;
    int m_count = 0;
};

// Overwrites, in place, every byte of each secret option's value with 'x'.
void MaskSecretArguments(int argc, char** argv);

// The arguments without the secret options and their values; `secret`, when
// given, receives the value of the last one (empty when there is none). The
// arguments are those captured from the command line with each byte that
// is not UTF-8 decoded as U+FFFD: such a character ends the text the
// parser read, and so it ends the name here.
QStringList WithoutSecretOptions(const QStringList& arguments, QString* secret = nullptr);

// Hands a secret to a copy of this program started through an elevation
// tool. None of "kdesu", "gksudo" and "sudo" passes on a descriptor above 2
// ("sudo" closes them), "sudo" reads the user's own password from the
// copy's standard input, and each may log or show its command line; so the
// secret goes into a file that only this user can read (0600, in a folder
// made for it with mkdtemp in the per-user temp folder, 0700), the copy gets
// the file's path and takes the secret with TakeHandedOverSecret, which
// removes the file. The folder, and the file when the copy never ran, go
// with this object.
class CSecretHandOver
{
public:
    explicit CSecretHandOver(const QString& secret);
    ~CSecretHandOver();
    CSecretHandOver(const CSecretHandOver&) = delete;
    CSecretHandOver& operator=(const CSecretHandOver&) = delete;

    // The file's path; empty when it could not be written.
    const QString& Path() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
};

// Reads the secret from a file written by CSecretHandOver and removes the
// file. Taken only from a regular file with one link, at most 4 KiB, in a
// folder that only its owner can enter, both owned by the same user who is
// not root (the handing run never has root's rights) and, in a run without
// them, by this run's user. No link is followed on the way: the path must
// be absolute and is walked from the top folder one name at a time, each
// folder opened under the one before without following a link, and a path
// with an empty, "." or ".." part ("link/./secret", "link//secret") is
// refused; so CSecretHandOver hands on a path without links. False (the
// secret empty) for anything else.
bool TakeHandedOverSecret(const QString& path, QString& secret);
