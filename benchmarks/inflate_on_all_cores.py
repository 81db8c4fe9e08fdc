#!/usr/bin/env python3
"""Writes out the entries of a zip archive on all cores, moving aside what they replace.

The floor of an upgrade and of a rollback: the least that writing a tree out of archives takes.

    inflate_on_all_cores.py ARCHIVE TARGET [--aside FOLDER [--remove LIST]]

Each entry becomes TARGET/NAME; with --aside, a file already there first moves to FOLDER/NAME, as
do the files that LIST names, one a line.
"""

import argparse
import multiprocessing
import os
import zipfile
from pathlib import Path


def move_aside(target, aside, name):
    old = target / name
    if old.exists():
        (aside / name).parent.mkdir(parents=True, exist_ok=True)
        old.rename(aside / name)


def write_share(arguments, share, shares):
    target, aside = Path(arguments.target), arguments.aside and Path(arguments.aside)
    with zipfile.ZipFile(arguments.archive) as archive:
        for entry in archive.infolist()[share::shares]:
            if aside:
                move_aside(target, aside, entry.filename)
            # zipfile would race the other workers to make the folders, a folder's own entry too.
            if entry.is_dir():
                (target / entry.filename).mkdir(parents=True, exist_ok=True)
                continue
            (target / entry.filename).parent.mkdir(parents=True, exist_ok=True)
            archive.extract(entry, target)
    if aside and arguments.remove:
        for name in Path(arguments.remove).read_text().splitlines()[share::shares]:
            move_aside(target, aside, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("archive")
    parser.add_argument("target")
    parser.add_argument("--aside")
    parser.add_argument("--remove")
    arguments = parser.parse_args()
    shares = os.cpu_count() or 1
    workers = [multiprocessing.Process(target=write_share, args=(arguments, share, shares))
               for share in range(shares)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    if any(worker.exitcode for worker in workers):
        raise SystemExit("a worker failed")


if __name__ == "__main__":
    main()
