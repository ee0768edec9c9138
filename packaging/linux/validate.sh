#!/bin/sh
# Checks the desktop entry, the document type and the AppStream file.
set -eu
here=$(dirname "$0")
desktop-file-validate "$here/com.brivenco.nuvra.desktop"
appstreamcli validate --no-net --pedantic "$here/com.brivenco.nuvra.metainfo.xml"
xmllint --noout "$here/com.brivenco.nuvra.xml" 2>/dev/null || python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$here/com.brivenco.nuvra.xml"
