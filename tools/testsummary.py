#!/usr/bin/env python3
"""Sums up ctest's JUnit reports (ctest --output-junit) for the test command: the tests that
passed, those skipped with the reason each gave, and those that failed, each counted apart; and
the cases skipped inside a test program that passed (Qt Test's QSKIP, GoogleTest's GTEST_SKIP),
with their reasons, which ctest counts as passed.

    testsummary.py REPORT.xml...   prints the summary; exits 1 when a test failed or none ran
"""
import os
import re
import sys
import xml.etree.ElementTree as ET


def reason_of(output):
    """The reason a skipped test gave: its last line of output."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines):
        if line.endswith(': Skipped') and i + 1 < len(lines):  # GoogleTest's GTEST_SKIP
            return lines[i + 1]
    return lines[-1] if lines else 'no reason given'


def skipped_cases(output):
    """The cases a passing program skipped, each with its reason."""
    cases = []
    for line in output.splitlines():
        qt = re.match(r'SKIP\s*:\s*(\S+)\s*(.*)', line)  # SKIP   : Class::case() reason
        if qt:
            cases.append(f'{qt.group(1)} {qt.group(2)}'.strip())
    lines = output.splitlines()
    for i, line in enumerate(lines):
        gtest = re.match(r'\[  SKIPPED \] (\S+)', line)
        if gtest and ' ms)' in line:
            cases.append(f'{gtest.group(1)} {reason_of(chr(10).join(lines[:i]))}')
    return cases


def main(reports):
    passed, skipped, failed, inside = [], [], [], []
    for report in reports:
        build = os.path.basename(os.path.dirname(os.path.abspath(report)))
        for case in ET.parse(report).getroot().iter('testcase'):
            name = f"{build}/{case.get('name')}" if len(reports) > 1 else case.get('name')
            output = ''.join(c.text or '' for c in case if c.tag == 'system-out')
            if case.find('skipped') is not None or case.get('status') in ('notrun', 'disabled'):
                skipped.append(f'{name}: {reason_of(output)}')
            elif case.find('failure') is not None or case.get('status') == 'fail':
                failed.append(name)
            else:
                passed.append(name)
                inside += [f'{name}: {c}' for c in skipped_cases(output)]
    for title, items in (('skipped', skipped), ('cases skipped inside tests that passed', inside),
                         ('failed', failed)):
        if items:
            print(f'{title}:')
            for item in items:
                print(f'  {item}')
    print(f'tests: {len(passed)} passed, {len(skipped)} skipped, {len(failed)} failed'
          + (f' ({len(inside)} cases skipped inside passing tests)' if inside else ''))
    return 1 if failed or not (passed or skipped) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
