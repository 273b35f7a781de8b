// The file system's console commands: "path", "dir", "fdir", "touchFile" and "which".
#include <cstring>

#include "core/cmd.h"
#include "core/fs_local.h"

// Console handlers that print what the search paths and the handle table hold. FS_Path_f and
// FS_Which_f walk fs_searchpaths themselves, in the order FS_FOpenFileRead searches it, while the
// two listings go through FS_ListFilteredFiles and hand the result back to FS_FreeFileList.
void FS_Path_f() {
  Com_Printf("Current search path:\n");
  for (searchpath_t* s = fs_searchpaths; s; s = s->next) {
    if (s->pack) Com_Printf("%s (%i files)\n", s->pack->pakPath, s->pack->numFiles);
    else Com_Printf("%s%c%s\n", s->dir->path, '/', s->dir->gamedir);
  }
  Com_Printf("\n");
  // The number printed is the table slot, not the fileHandle_t its holder keeps, which has the
  // generation above the low six bits: slot 3 in generation 2 is handle 131.
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    if (fsh[i].o || fsh[i].z) Com_Printf("handle %i: %s\n", i, fsh[i].name);
  }
}

void FS_Dir_f() {
  if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
    Com_Printf("usage: dir <directory> [extension]\n");
    return;
  }
  const char* path = Cmd_Argv(1);
  const char* extension = Cmd_Argc() == 2 ? "" : Cmd_Argv(2);
  Com_Printf("Directory of %s %s\n", path, extension);
  Com_Printf("---------------\n");
  int n = 0;
  char** list = FS_ListFilteredFiles(path, extension, nullptr, &n);
  for (int i = 0; i < n; i++) Com_Printf("%s\n", list[i]);
  FS_FreeFileList(list);
}

void FS_NewDir_f() {
  if (Cmd_Argc() < 2) {
    Com_Printf("usage: fdir <filter>\n");
    Com_Printf("example: fdir *t1*.bsp\n");
    return;
  }
  Com_Printf("---------------\n");
  int n = 0;
  char** list = FS_ListFilteredFiles("", "", Cmd_Argv(1), &n);
  FS_SortFileList(list, n);
  for (int i = 0; i < n; i++) {
    FS_ConvertSeparators(list[i]);
    Com_Printf("%s\n", list[i]);
  }
  Com_Printf("%d files listed\n", n);
  FS_FreeFileList(list);
}

void FS_TouchFile_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("Usage: touchFile <file>\n");
    return;
  }
  fileHandle_t f;
  // With qfalse an archive entry opens on the pack's own unzFile, which the close leaves open; a
  // miss sets f to 0.
  FS_FOpenFileRead(Cmd_Argv(1), &f, qfalse);
  if (f) FS_FCloseFile(f);
}

void FS_Which_f() {
  if (Cmd_Argc() < 2) {
    Com_Printf("Usage: which <file>\n");
    return;
  }
  const char* filename = FS_SkipLeadingSlash(Cmd_Argv(1));
  if (FS_HasRelativeParts(filename)) return;

  for (searchpath_t* sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->pack) {
      // The index alone answers for an archive; the entry is not opened.
      if (FS_FindInArchive(sp->pack, filename)) {
        Com_Printf("File \"%s\" found in \"%s\"\n", filename, sp->pack->pakPath);
        return;
      }
      continue;
    }
    int len = 0;
    const char* ospath = FS_BuildOSPath(sp->dir->path, sp->dir->gamedir, filename);
    // A real open, so only a readable regular file counts; a null path from FS_BuildOSPath passes
    // on to the next search path.
    FILE* f = ospath ? FS_OpenLooseFile(ospath, &len) : nullptr;
    if (!f) continue;
    fclose(f);
    char where[FS_OSPATH * 2];
    snprintf(where, sizeof(where), "%s/%s", sp->dir->path, sp->dir->gamedir);
    FS_CollapseSeparators(where);
    Com_Printf("File \"%s\" found at \"%s\"\n", filename, where);
    return;
  }
  Com_Printf("File not found: \"%s\"\n", filename);
}
