// The fixed places of the system, each reached through one function.
//
// Every function reads its environment variable on each call (nothing is
// cached except the private fall-back temp folder), so a test can point them
// into a sandbox:
//   prefix folder          $VELTRA_PREFIX, else "/usr/local"
//   machine config folder  first entry of $XDG_CONFIG_DIRS, else "/etc/xdg"
//   user config folder     $XDG_CONFIG_HOME, else $HOME + "/.config"
//   per-user temp folder   $TMPDIR (else "/tmp") + "/" + login name
// Results are UTF-8 paths without a trailing "/" (except a bare "/").
#pragma once

#include <string>

// $VELTRA_PREFIX or "/usr/local".
std::string SystemPrefixFolder();

// First entry of $XDG_CONFIG_DIRS (colon-separated) or "/etc/xdg".
std::string SystemMachineConfigFolder();

// $XDG_CONFIG_HOME, else $HOME/.config ($HOME unset: "/.config").
std::string SystemUserConfigFolder();

// $HOME ("" when unset).
std::string SystemHomeFolder();

// Login name of the real user (password database), or the decimal user id
// when the database has no entry.
std::string SystemLoginName();

// The per-user temp folder: base ($TMPDIR or "/tmp") + "/" + login name.
// The folder is created private (0700) when missing and used only when it is
// a real folder (not a symlink) owned by the effective user with no access for
// group or others; otherwise (one found open to others may hold what others
// planted, so it is never made private again and reused) a fresh private
// folder made with mkdtemp below the base is used instead (one per base for
// the life of the process). An empty text means no usable folder could be had.
std::string SystemUserTempFolder();
