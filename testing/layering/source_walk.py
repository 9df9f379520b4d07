"""The C++ sources a source check reads: below the named top folders of the
tree, build and hidden folders left out, in a stable order."""

import os

SOURCE_EXT = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inl")


def sources(source, top_folders, skipped_folders=(), allowed=lambda rel: False):
    """Yields (path relative to source, text) of every source file below
    top_folders, leaving out folders named in skipped_folders and the files
    allowed(rel) lets through."""
    for root, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")) and d not in skipped_folders)
        rel_root = os.path.relpath(root, source).replace(os.sep, "/")
        if rel_root == "." or rel_root.split("/")[0] not in top_folders:
            continue
        for name in sorted(files):
            rel = rel_root + "/" + name
            if not name.endswith(SOURCE_EXT) or allowed(rel):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                yield rel, f.read()
