#!/usr/bin/env python3
"""One line for the end of tools/run-tests.sh: what passed, and what was skipped and why,
from the JUnit files ctest wrote for each stage.

    tools/test_summary.py STAGE=FILE.xml ...
"""
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    """The reason a skipped test gave: the line after gtest's "Skipped", or the echo of one
    that reports itself skipped."""
    out = case.findtext("system-out") or ""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines):
            return lines[i + 1].strip()
        if line.startswith("skipped: "):
            return line[len("skipped: "):].strip()
    return "no reason given"


def main():
    passed, stages, skipped = 0, 0, []
    for arg in sys.argv[1:]:
        stage, path = arg.split("=", 1)
        stages += 1
        for case in ET.parse(path).getroot().iter("testcase"):
            if case.find("skipped") is not None or case.get("status") == "notrun":
                skipped.append(f"{case.get('name')} in {stage} ({skip_reason(case)})")
            elif case.find("failure") is None:
                passed += 1
    line = f"tools/run-tests.sh: {passed} tests passed in {stages} stages"
    line += f"; {len(skipped)} skipped: " + "; ".join(skipped) if skipped else "; none skipped"
    print(line)


if __name__ == "__main__":
    main()
