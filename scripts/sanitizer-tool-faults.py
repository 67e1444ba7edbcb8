#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2027 Velmorra developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a CTest JUnit report and prints each failed test on a line of its own: "tool NAME" when
its output shows LeakSanitizer's own fatal error (its tracer crashed) and nothing else went wrong,
"failed NAME" otherwise. A leak report, another sanitizer's report or a failed check is never a
fault of the tool.
    sanitizer-tool-faults.py report.xml
"""
import sys
import xml.etree.ElementTree as ET

TOOL_FAULT = "LeakSanitizer has encountered a fatal error"
# What a test or the sanitizers found themselves.
FINDINGS = (
    "ERROR: LeakSanitizer: detected memory leaks",
    "ERROR: AddressSanitizer",
    "runtime error:",
    "FAIL!  :",
)


def main():
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        failed = case.get("status") == "fail" or case.find("failure") is not None
        if not failed:
            continue
        output = "".join(node.text or "" for node in case.iter("system-out"))
        tool = TOOL_FAULT in output and not any(finding in output for finding in FINDINGS)
        print(("tool " if tool else "failed ") + case.get("name", "?"))


if __name__ == "__main__":
    main()
