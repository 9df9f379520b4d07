// Test helper: programs of the build tree copied where another user (see
// SecondUser.h) can run them. A checkout may lie in a folder no other user
// can enter (a clone in root's home, mode 0700): a test that runs a program
// as another user runs a copy of it instead, made in a fresh folder below
// /tmp that every user may traverse, removed with the object.
//
// Each program is copied with what it loads from its own folder: the
// markup child (VeltraMarkupLayout) and the translations (*.qm) beside it.
// The suite links its own libraries statically; a program that names a
// folder of its own libraries in its run path cannot be copied this way.
// Fixtures the program reads by path go into the same folder.
//
//   vxtest::ProgramCopy copy({QUORVANE_PATH});
//   if (!copy.WhyNot().empty())
//       GTEST_SKIP() << copy.WhyNot();
//   run copy.Path(QUORVANE_PATH) as "nobody" ...
#pragma once

#include "testing/SecondUser.h"

#include <dirent.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vxtest
{

namespace programcopy
{

// The folders an ELF program's run path (DT_RUNPATH or DT_RPATH) names;
// empty for a file that is no 64-bit ELF program or names none.
inline std::vector<std::string> RunPath(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> folders;
    Elf64_Ehdr header;
    if (bytes.size() < sizeof header)
        return folders;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > bytes.size() ||
        (bytes.size() - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum)
        return folders;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), bytes.data() + header.e_phoff, header.e_phnum * sizeof(Elf64_Phdr));
    // A virtual address as an offset in the file, or 0 when no segment holds it.
    const auto offsetOf = [&](Elf64_Addr address) -> size_t
    {
        for (const Elf64_Phdr& segment : segments)
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
                address - segment.p_vaddr < segment.p_filesz)
                return static_cast<size_t>(segment.p_offset + (address - segment.p_vaddr));
        return 0;
    };
    for (const Elf64_Phdr& segment : segments)
    {
        if (segment.p_type != PT_DYNAMIC || segment.p_offset > bytes.size() ||
            bytes.size() - segment.p_offset < segment.p_filesz)
            continue;
        std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
        std::memcpy(entries.data(), bytes.data() + segment.p_offset, entries.size() * sizeof(Elf64_Dyn));
        size_t strings = 0;
        for (const Elf64_Dyn& entry : entries)
            if (entry.d_tag == DT_STRTAB)
                strings = offsetOf(entry.d_un.d_ptr);
        for (const Elf64_Dyn& entry : entries)
        {
            if ((entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) || strings == 0 ||
                strings + entry.d_un.d_val >= bytes.size())
                continue;
            std::stringstream list(bytes.c_str() + strings + entry.d_un.d_val);
            for (std::string folder; std::getline(list, folder, ':');)
                if (!folder.empty())
                    folders.push_back(folder);
        }
    }
    return folders;
}

inline bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    return in && out && chmod(to.c_str(), mode) == 0;
}

} // namespace programcopy

class ProgramCopy
{
public:
    // Copies the programs (with what each loads from its folder) and the
    // fixtures into one new folder below /tmp, all of it readable by every
    // user and the programs runnable; with root rights, checks that the
    // second user can run every copy.
    explicit ProgramCopy(const std::vector<std::string>& programs,
                         const std::vector<std::string>& fixtures = {})
    {
        std::string pattern = "/tmp/vxprograms-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            m_whyNot =
                "no folder below /tmp for a copy of the programs: " + std::string(std::strerror(errno));
            return;
        }
        m_folder = pattern;
        if (chmod(m_folder.c_str(), 0755) != 0)
            m_whyNot = "cannot open " + m_folder + " to other users";
        for (const std::string& program : programs)
            Copy(program, true);
        for (const std::string& fixture : fixtures)
            Copy(fixture, false);
        if (m_whyNot.empty() && geteuid() == 0)
        {
            std::vector<std::string> copies;
            for (const auto& entry : m_copies)
                copies.push_back(entry.second);
            const int reached = RunAsSecondUser(
                [&]
                {
                    for (const std::string& copy : copies)
                        if (access(copy.c_str(), R_OK) != 0)
                            return false;
                    return true;
                });
            if (reached != 1)
                m_whyNot = "the second user cannot reach the copies of the programs in " + m_folder;
        }
    }
    ~ProgramCopy()
    {
        if (m_folder.empty())
            return;
        for (const std::string& name : m_names)
            unlink((m_folder + "/" + name).c_str());
        rmdir(m_folder.c_str());
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Empty when every copy is there for the second user; else one line
    // that says why not, for GTEST_SKIP().
    const std::string& WhyNot() const { return m_whyNot; }
    // The copy of a program or fixture, named as it was given.
    std::string Path(const std::string& original) const
    {
        const auto found = m_copies.find(original);
        return found == m_copies.end() ? std::string() : found->second;
    }
    const std::string& Folder() const { return m_folder; }

private:
    // Copies one file into the folder under its own name; a program with
    // the files it loads from its folder.
    void Copy(const std::string& original, bool program)
    {
        if (!m_whyNot.empty())
            return;
        const size_t slash = original.rfind('/');
        const std::string name = original.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::string folder = slash == std::string::npos ? std::string(".") : original.substr(0, slash);
        struct stat status = {};
        if (stat(original.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            m_whyNot = original + " is no file to copy";
            return;
        }
        if (program)
        {
            for (const std::string& libraries : programcopy::RunPath(original))
                if (libraries.rfind("/usr/", 0) != 0 && libraries.rfind("/lib", 0) != 0)
                {
                    m_whyNot =
                        name + " loads its libraries from " + libraries + ", which a copy cannot take along";
                    return;
                }
        }
        if (!Place(original, name, program || (status.st_mode & S_IXUSR) ? 0755 : 0644))
            return;
        m_copies[original] = m_folder + "/" + name;
        if (!program)
            return;
        DIR* listing = opendir(folder.c_str());
        if (!listing)
            return;
        while (const dirent* entry = readdir(listing))
        {
            const std::string beside = entry->d_name;
            const bool translation = beside.size() > 3 && beside.compare(beside.size() - 3, 3, ".qm") == 0;
            if (beside == "VeltraMarkupLayout" || translation)
                Place(folder + "/" + beside, beside, translation ? 0644 : 0755);
        }
        closedir(listing);
    }
    bool Place(const std::string& from, const std::string& name, mode_t mode)
    {
        for (const std::string& placed : m_names)
            if (placed == name)
                return true;
        if (!programcopy::CopyFile(from, m_folder + "/" + name, mode))
        {
            m_whyNot = "cannot copy " + from + " to " + m_folder;
            return false;
        }
        m_names.push_back(name);
        return true;
    }

    std::string m_folder;
    std::string m_whyNot;
    std::vector<std::string> m_names;
    std::map<std::string, std::string> m_copies;
};

} // namespace vxtest
