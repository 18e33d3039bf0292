#!/usr/bin/env python3
"""Runs the real software of ../shared/testdata/software through vireon-headless scripts.

Each row of manifest.csv becomes one script, run on the model of its machine column (464 or
6128, each with its own ROMs; another machine runs on the 6128): a disc title types its keys at their frames and takes a screen
shot at picture_frame; a tape title types RUN" (after |tape on the 6128, whose AMSDOS would
read the disc), waits for the firmware's "Press PLAY" prompt, presses a key and waits until
the processor reaches the entry address within the frames of its notes. The scripts run with --jobs, then each disc
title's picture is compared with the reference by content (see picture_score).

    scripts/software.py [--shared DIR] [--work DIR] [--jobs N] [--only T1,T2]
                        [--expected FILE] [--results FILE]
                        [--key-frames N] [--space-without-fire]

prints one line per title, "TITLE: pass|fail ...". With --expected (a file of lines
"TITLE pass") the status is 1 when a title listed there does not pass; without it, 1 when any
title fails. --results writes the per-title lines to a file. Nothing made from the media is
kept in the repository: the work folder is a temporary one unless --work names one.
--key-frames and --space-without-fire try another reading of the manifest's keys than the
default one (how long RETURN and SPACE are held; SPACE as the key alone, not also the fire
button), for finding out what a failing title's inputs lack.
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADLESS = os.path.join(ROOT, "build", "bin", "vireon-headless")

# A disc picture passes when its score (see picture_score) is at least this. On the training
# set the scores fall into two groups with nothing between 0.19 and 0.88: pictures that show
# the title's screen (0.886 and up) and ones that show another screen, BASIC's start-up screen
# after a reset, or a blank (0.185 and below); the threshold sits in that gap.
PICTURE_THRESHOLD = 0.6
# RETURN and SPACE are held this many frames: some titles poll the joystick every few frames
# and miss a shorter press. It stays below the 5 frames between the manifest's typed keys.
KEY_FRAMES = 4

# The titles are commercial software for a plain CPC, and some of them run the opcodes of the
# host traps as padding: the runs are made without the traps. Each runs on the model its row
# names in the machine column, with that model's ROMs; a machine without settings of its own
# here (464UK: Batman the Movie stalls at its tape block 71 with the English 464 ROMs, and
# loads with the French ones) runs on the 6128 as before.
COMMON_SETTINGS = """#HOST_TRAPS  0
#ROM_MULTI  roms/mf2.rom
"""
CONFIGS = {
    "6128": """Settings of the software runs on the 6128
#ROM_INF  roms/os6128fr.rom
#ROM_EXT0  roms/basic11fr.rom
#ROM_EXT7  roms/amsdos.rom
""" + COMMON_SETTINGS,
    "464": """Settings of the software runs on the 464
#CPC_MODEL  464
#ROM_INF  roms/os464fr.rom
#ROM_EXT0  roms/basic10fr.rom
""" + COMMON_SETTINGS,
}


def config_name(machine):
    return "CONFIG-%s.CPC" % machine


def machine_of(row):
    return row["machine"] if row["machine"] in CONFIGS else "6128"


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def key_command(key, keys):
    # SPACE stands for a joystick's fire button too: both go down together, so that a title
    # that reads only the joystick sees its fire.
    if key == "SPACE":
        return "press SPACE%s for %d" % ("" if keys.space_without_fire else " JOY0_FIRE",
                                         keys.key_frames)
    if key == "RETURN":
        return "press RETURN for %d" % keys.key_frames
    return "type " + quoted(key)


def disc_script(row, media, work, keys):
    lines = ["# " + row["title"] + ": disc, keys at their frames, then the picture",
             "disc " + os.path.join(media, row["image"])]
    for entry in row["keys"].split(";") if row["keys"] else []:
        frame, key = entry.split(":", 1)
        lines.append("at %s %s" % (frame, key_command(key, keys)))
    lines.append("at %s screenshot %s" % (row["picture_frame"],
                                          os.path.join(work, row["title"] + ".bmp")))
    return lines


def tape_frames(notes):
    match = re.search(r"frames allowed: (\d+)", notes)
    return int(match.group(1)) if match else 60000


def tape_script(row, media):
    # The 464's firmware reads the tape itself; the 6128 is told to by AMSDOS's |tape.
    lines = ["# " + row["title"] + ": tape, RUN\" and a key at the prompt, then the entry",
             "tape " + os.path.join(media, row["image"]),
             'wait text "Ready" within 200']
    if machine_of(row) != "464":
        lines.append('type "|tape\\r"')
    return lines + [
        # As the manifest writes it: the text on the screen is the machine's state, and
        # some protections take their key from it (a byte of a letter's glyph at a fixed
        # place), which only the capital N of RUN" gives.
        'type "RUN\\"\\r"',
        # The firmware flushes the keys after its prompt: the key comes once all of it
        # shows, a few frames later.
        'wait text "Press PLAY then any key:" within 500',
        "wait frames 5",
        "press SPACE for 5",
        "wait pc &%s ram within %d" % (row["entry_address"], tape_frames(row["notes"]))]


def read_ppm(path):
    """The picture as (width, height, list of rows of RGB triples) through ImageMagick."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at:at + width * height * 3]
    rows = []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        rows.append([row[x * 3:x * 3 + 3] for x in range(width)])
    return width, height, rows


def cells(rows):
    """Every second pixel of every second row, colours as small numbers. Pictures may leave
    every second row blank or dimmed (as a monitor's scan lines): of each pair of rows, those
    with more colours in them are kept, else the brighter ones."""
    def weight(phase):
        kept = rows[phase::2]
        return (sum(len(set(row[::4])) for row in kept),
                sum(sum(c) for row in kept for c in row[::8]))
    phase = 0 if weight(0) >= weight(1) else 1
    palette = {}
    return [[palette.setdefault(c, len(palette)) for c in row[::2]] for row in rows[phase::2]]


def match_score(ours, ref, dx, dy, stride):
    """The fraction of reference cells matched once each of our colours is mapped to the
    reference colour it meets most, scaled so that one colour for all (the reference's
    commonest) scores 0; cells of the reference outside our picture count as unmatched."""
    pairs = {}
    ref_counts = {}
    total = 0
    for y in range(0, len(ref), stride):
        oy = y + dy
        our_row = ours[oy] if 0 <= oy < len(ours) else []
        ref_row = ref[y]
        for x in range(0, len(ref_row), stride):
            ref_counts[ref_row[x]] = ref_counts.get(ref_row[x], 0) + 1
            total += 1
            ox = x + dx
            if 0 <= ox < len(our_row):
                key = (our_row[ox], ref_row[x])
                pairs[key] = pairs.get(key, 0) + 1
    best = {}
    for (mine, theirs), count in pairs.items():
        best[mine] = max(best.get(mine, 0), count)
    matched = sum(best.values())
    baseline = max(ref_counts.values())
    if baseline == total:
        return 1.0 if matched == total else 0.0
    return max(0.0, (matched - baseline) / (total - baseline))


def edge_profiles(grid):
    """The count of colour edges (a cell unlike its right or lower neighbour) in each row and
    in each column: the same for a picture in other colours or with another border."""
    rows = [0] * len(grid)
    columns = [0] * len(grid[0])
    for y in range(len(grid) - 1):
        row, below = grid[y], grid[y + 1]
        for x in range(len(row) - 1):
            if row[x] != row[x + 1] or row[x] != below[x]:
                rows[y] += 1
                columns[x] += 1
    return rows, columns


def best_shift(ours, ref, low, high):
    """The shift of ref along ours whose profiles differ least."""
    def difference(shift):
        return sum(abs(value - (ours[i + shift] if 0 <= i + shift < len(ours) else 0))
                   for i, value in enumerate(ref))
    return min(range(low, high + 1), key=difference)


def picture_score(ours_path, ref_path):
    """Both pictures at the CPC's mode 1 pixel and raster line (ours is 768 x 544 host pixels,
    two per CPC pixel each way; the reference is taken at the same two-by-two scale), aligned
    where their edge profiles agree best, then at the best offset around that."""
    ours = cells(read_ppm(ours_path)[2])
    ref = cells(read_ppm(ref_path)[2])
    our_rows, our_columns = edge_profiles(ours)
    ref_rows, ref_columns = edge_profiles(ref)
    margin = 8
    dx = best_shift(our_columns, ref_columns, min(0, len(ours[0]) - len(ref[0])) - margin,
                    max(0, len(ours[0]) - len(ref[0])) + margin)
    dy = best_shift(our_rows, ref_rows, min(0, len(ours) - len(ref)) - margin,
                    max(0, len(ours) - len(ref)) + margin)
    return max(match_score(ours, ref, x, y, 1)
               for x in range(dx - 2, dx + 3) for y in range(dy - 2, dy + 3))


def run_titles(rows, media, work, args):
    """The outcome of each row's script, the rows of each model run together on its settings."""
    scripts = []
    for row in rows:
        lines = (disc_script(row, media, work, args) if row["kind"] == "disc"
                 else tape_script(row, media))
        path = os.path.join(work, row["title"] + ".script")
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        scripts.append(path)
    lines = {}
    for machine in sorted({machine_of(row) for row in rows}):
        group = [path for row, path in zip(rows, scripts) if machine_of(row) == machine]
        command = [HEADLESS, "--config", os.path.join(work, config_name(machine)),
                   "--jobs", str(args.jobs)]
        for path in group:
            command += ["--script", path]
        done = subprocess.run(command, cwd=work, capture_output=True, text=True, errors="replace")
        for line in done.stdout.splitlines():
            for path in group:
                if line.startswith(path + ": "):
                    lines[path] = line[len(path) + 2:]
    return [lines.get(path, "fail, no result") for path in scripts]


def verdict(row, outcome, media, work):
    if not outcome.startswith("pass"):
        return False, outcome
    if row["kind"] == "tape":
        return True, "entry &%s reached, %s" % (row["entry_address"], outcome)
    if not row["reference"]:
        return True, "ran, no reference picture"
    score = picture_score(os.path.join(work, row["title"] + ".bmp"),
                          os.path.join(media, row["reference"]))
    return score >= PICTURE_THRESHOLD, "picture score %.3f" % score


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shared", default=os.path.join(ROOT, "..", "shared"))
    parser.add_argument("--work")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only")
    parser.add_argument("--expected")
    parser.add_argument("--results")
    parser.add_argument("--key-frames", type=int, default=KEY_FRAMES)
    parser.add_argument("--space-without-fire", action="store_true")
    args = parser.parse_args()
    media = os.path.abspath(os.path.join(args.shared, "testdata", "software"))
    manifest = os.path.join(media, "manifest.csv")
    if not os.path.exists(manifest):
        print("no real software here (%s is missing): nothing run" % manifest)
        return 0
    with open(manifest, newline="", encoding="utf-8") as source:
        rows = list(csv.DictReader(source))
    expected = None
    if args.expected:
        with open(args.expected, encoding="utf-8") as listed:
            expected = {line.split()[0] for line in listed
                        if line.strip() and not line.startswith("#") and line.split()[1:] == ["pass"]}
        rows = [row for row in rows if row["title"] in expected]
    if args.only:
        wanted = set(args.only.split(","))
        rows = [row for row in rows if row["title"] in wanted]
    work = args.work or tempfile.mkdtemp(prefix="vireon-software-")
    os.makedirs(work, exist_ok=True)
    roms = os.path.join(work, "roms")
    if not os.path.exists(roms):
        os.symlink(os.path.abspath(os.path.join(args.shared, "roms")), roms)
    for machine, settings in CONFIGS.items():
        with open(os.path.join(work, config_name(machine)), "w", encoding="utf-8") as config:
            config.write(settings)
    results = []
    failed = 0
    for row, outcome in zip(rows, run_titles(rows, media, work, args)):
        passed, detail = verdict(row, outcome, media, work)
        failed += not passed
        results.append("%s: %s (%s)" % (row["title"], "pass" if passed else "fail", detail))
        print(results[-1], flush=True)
    print("%d of %d titles pass" % (len(rows) - failed, len(rows)))
    if args.results:
        with open(args.results, "w", encoding="utf-8") as out:
            out.write("\n".join(results) + "\n")
    if not args.work:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
