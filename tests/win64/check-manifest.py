#!/usr/bin/env python3
"""Checks the application manifest inside a built .scr: it must declare the
program per-monitor DPI aware (PerMonitorV2 first, with the older
per-monitor form for Windows 8.1 and early Windows 10), so that Windows never
scales its frames up blurred on a 150 % monitor.

Usage: check-manifest.py FILE   (the .scr, or any file holding the manifest)
"""
import re
import sys
import xml.etree.ElementTree as ET

SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def main(path):
    data = open(path, "rb").read()
    documents = re.findall(rb"<\?xml.*?</assembly>", data, re.S)
    if len(documents) != 1:
        return "expected one manifest in %s, found %d" % (path, len(documents))
    root = ET.fromstring(documents[0])
    aware = [e.text.strip() for e in root.iter(SETTINGS_2005 + "dpiAware")]
    awareness = [e.text.strip() for e in root.iter(SETTINGS_2016 + "dpiAwareness")]
    if aware != ["true/pm"]:
        return "dpiAware is %r, not 'true/pm'" % aware
    if len(awareness) != 1:
        return "no single dpiAwareness entry (%r)" % awareness
    forms = [f.strip() for f in awareness[0].split(",")]
    if forms[:1] != ["PerMonitorV2"] or "PerMonitor" not in forms:
        return "dpiAwareness is %r, not 'PerMonitorV2, PerMonitor'" % awareness[0]
    print("manifest: dpiAware %s, dpiAwareness %s" % (aware[0], awareness[0]))
    return None


if __name__ == "__main__":
    problem = main(sys.argv[1])
    if problem:
        print("FAIL: " + problem)
        sys.exit(1)
