#pragma once
// The process-wide list of archives seen so far (newest first), the lookup of
// archive#member names through it, and the expansion of archive and
// directory names into one name per member.
//
// An archive is opened and listed the first time a name of it is added and
// then stays until free_archive_list. An archive whose open failed stays with
// its error number, so that its member names fail at once with that error.
//
// The list is shared by every synthesizer of the process: one lock guards it,
// and the functions below take it (adding and expanding hold it while they
// open and list archives). A node, once returned, stays where it is until
// free_archive_list, which runs when no other thread uses the list any more
// (at program end, or between tests). Its name, error and archive are set
// before it is put in the list and never change afterwards, and a listed
// archive is only read: any thread may read them and open members of the
// archive without the lock. pending_stdin is the exception; it is only
// taken through archive_list_take_pending_stdin.

#include <string>
#include <vector>

#include "streams/archive.h"

namespace ondalyre {

struct ArchiveListNode {
  std::string name;
  int error = 0;  // 0 when the archive opened
  ArchivePtr archive;
  // Standard input probed for an archive and found to be none: the bytes
  // read so far are kept here for the first open of "-".
  StreamPtr pending_stdin;
};

// Adds the archive a name names (its part before the "#" for a member name).
// Nothing happens for a name that is no archive or is in the list already.
// The node's error number (0 when the archive opened).
int archive_list_add(const char* name);
void archive_list_add_names(const std::vector<std::string>& names);
// The node of the archive a name belongs to, and (member_index not null) the
// index of the member its pattern names (-1 when none). Null when the
// archive is not in the list.
ArchiveListNode* archive_list_find(const char* name, int* member_index);
// The node of exactly this archive name ("-" for standard input), or null.
ArchiveListNode* archive_list_node(const char* archive_name);
// The bytes of standard input kept by the probe for an archive, once: null
// when there are none or they were taken before.
StreamPtr archive_list_take_pending_stdin();
// Frees every node; no node or member stream of them may be in use.
void free_archive_list();

// Each name that belongs to an archive in the list becomes one name
// archive#member per member matching its pattern (all members without one);
// directory members become their paths, expanded again when they are
// archives; the characters "*?[\\" of member names are escaped. "-" is
// probed for an archive on standard input. Other names stay as they are, and
// so does a name of which no member matches.
std::vector<std::string> expand_file_names(const std::vector<std::string>& names);

}  // namespace ondalyre
