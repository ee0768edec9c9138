"""Reads a Word package with independent readers and prints a JSON summary.

Every XML part must parse; python-docx must open the package. Used by the
docx writer tests."""
import json
import sys
import zipfile
import xml.dom.minidom

import docx
import docx.enum.style
import docx.text.run

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def attr(el, path):
    found = el.find(path)
    return None if found is None else found.get(W + "val", "")


def bold(run):
    """Whether a run (a w:r element) is bold directly or through its character style."""
    r = docx.text.run.Run(run, None)
    if r.bold:
        return True
    rstyle = run.find(W + "rPr/" + W + "rStyle")
    return rstyle is not None and bool(STYLES.get(rstyle.get(W + "val")))


def paragraph(d, p):
    links = []
    for h in p._p.iter(W + "hyperlink"):
        rid = h.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
        address = d.part.rels[rid].target_ref if rid else "#" + h.get(W + "anchor", "")
        links.append(["".join(t.text or "" for t in h.iter(W + "t")), address])
    ilvl = attr(p._p, W + "pPr/" + W + "numPr/" + W + "ilvl")
    return {"style": p.style.name, "text": p.text, "links": links,
            "ilvl": None if ilvl is None else int(ilvl),
            "numId": attr(p._p, W + "pPr/" + W + "numPr/" + W + "numId"),
            "struck": [r.text for r in p.runs if r.font.strike]}


def cell(d, tc):
    runs = [r for r in tc.iter(W + "r") if r.find(W + "t") is not None]
    span = attr(tc, W + "tcPr/" + W + "gridSpan")
    return {"text": "".join(t.text or "" for t in tc.iter(W + "t")),
            "gridSpan": int(span) if span else 1,
            "vMerge": attr(tc, W + "tcPr/" + W + "vMerge"),
            "bold": bool(runs) and all(bold(r) for r in runs)}


STYLES = {}


def main(path):
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        raise SystemExit("bad CRC")
    entries = []
    for info in z.infolist():
        entries.append({"name": info.filename, "method": info.compress_type, "date": list(info.date_time)})
        if info.filename.endswith((".xml", ".rels")):
            xml.dom.minidom.parseString(z.read(info))
    d = docx.Document(path)
    for st in d.styles:
        if st.type == docx.enum.style.WD_STYLE_TYPE.CHARACTER:
            STYLES[st.style_id] = st.font.bold
    tables = []
    for t in d.tables:
        rows = []
        for tr in t._tbl.tr_lst:
            rows.append(["".join(x.text or "" for x in tc.iter(W + "t")) for tc in tr.tc_lst])
        tables.append(rows)
    sections = []
    for s in d.sections:
        sections.append({
            "width": s.page_width, "height": s.page_height, "orientation": int(s.orientation),
            "top": s.top_margin, "left": s.left_margin,
            "header": [p.text for p in s.header.paragraphs] if not s.header.is_linked_to_previous else None,
            "footer": [p.text for p in s.footer.paragraphs] if not s.footer.is_linked_to_previous else None,
        })
    out = {
        "entries": entries,
        "paragraphs": [paragraph(d, p) for p in d.paragraphs],
        "tableCells": [[[cell(d, tc) for tc in tr.tc_lst] for tr in t._tbl.tr_lst] for t in d.tables],
        "tables": tables,
        "sections": sections,
        "inlineShapes": [[s.width, s.height] for s in d.inline_shapes],
        "core": {"title": d.core_properties.title, "creator": d.core_properties.author},
        "styles": sorted(s.name for s in d.styles),
    }
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
