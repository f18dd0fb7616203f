#!/usr/bin/env python3
"""Writes the local test pages for the real-page stitching fixtures into the folder given;
an optional second argument scales the length of the pages."""
import random
import sys
from pathlib import Path

WORDS = ("stitch frame scroll window pixel header footer table column river mountain paper ink "
         "garden lantern harbour signal quartz meadow copper violet amber orbit canvas thread "
         "window ledger compass timber falcon marble glacier ember willow").split()

STYLE = """
body { margin: 0; font-family: 'DejaVu Sans', sans-serif; font-size: 15px; line-height: 1.45;
       background: #fdfcf8; color: #222; }
main { padding: 8px 24px 24px 24px; width: 560px; }
h2 { font-size: 20px; margin: 18px 0 8px 0; }
p { margin: 0 0 12px 0; }
"""


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def paragraph(rng):
    return "<p>" + " ".join(sentence(rng, rng.randint(6, 16)) for _ in range(rng.randint(2, 5))) + "</p>"


def picture(rng, index):
    w, h = rng.randint(260, 560), rng.randint(120, 260)
    shapes = []
    for _ in range(14):
        colour = "#%02x%02x%02x" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))
        shapes.append('<circle cx="%d" cy="%d" r="%d" fill="%s"/>' %
                      (rng.randrange(w), rng.randrange(h), rng.randint(8, 60), colour))
    return ('<svg width="%d" height="%d" style="display:block;margin:10px 0">'
            '<rect width="100%%" height="100%%" fill="#dde8f0"/>%s'
            '<text x="10" y="24" font-size="16">Figure %d</text></svg>') % (w, h, "".join(shapes), index)


def text_body(rng, sections, images):
    out = []
    for s in range(sections):
        out.append("<h2>Section %d: %s</h2>" % (s + 1, sentence(rng, 3)[:-1]))
        for _ in range(rng.randint(2, 4)):
            out.append(paragraph(rng))
        if images:
            out.append(picture(rng, s + 1))
    return "\n".join(out)


def page(title, extra_style, body):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title><style>%s%s</style>"
            "</head><body>%s<script>document.body.dataset.height = "
            "document.documentElement.scrollHeight</script></body></html>") % (title, STYLE, extra_style, body)


LENGTH = [1.0]


def count(n):
    return max(2, int(n * LENGTH[0]))


def sticky(rng):
    style = """header { position: sticky; top: 0; height: 52px; width: 584px; background: #24405e; color: #fff;
               font-size: 20px; line-height: 52px; padding-left: 24px; }"""
    body = "<header>Sticky header of the test page</header><main>%s</main>" % text_body(rng, count(14), True)
    return page("sticky", style, body)


def footer(rng):
    style = """footer { position: fixed; bottom: 0; left: 0; width: 584px; height: 44px; background: #5e2440;
               color: #fff; line-height: 44px; padding-left: 24px; }
               main { padding-bottom: 60px; }"""
    body = "<main>%s</main><footer>Fixed footer of the test page</footer>" % text_body(rng, count(14), False)
    return page("footer", style, body)


def zebra(rng):
    style = """table { border-collapse: collapse; width: 100%; }
               td { padding: 4px 8px; height: 20px; white-space: nowrap; }
               tr:nth-child(even) { background: #e8eef6; }"""
    rows = []
    for i in range(count(260)):
        rows.append("<tr><td>%d</td><td>%s</td><td>%s</td><td>%d.%02d</td></tr>" %
                    (i + 1, rng.choice(WORDS), rng.choice(WORDS), rng.randint(0, 9999), rng.randint(0, 99)))
    body = "<main><h2>Zebra table</h2><table>%s</table></main>" % "".join(rows)
    return page("zebra", style, body)


def bands(rng):
    # Rows of one colour 40 pixels tall without any text, every one its own colour, with a
    # 1-pixel grey line under every other one.
    style = ".band { height: 40px; box-sizing: border-box; } .line { border-bottom: 1px solid #808080; }"
    rows = []
    for i in range(count(120)):
        colour = "#%02x%02x%02x" % (rng.randrange(40, 240), rng.randrange(40, 240), rng.randrange(40, 240))
        rows.append('<div class="band%s" style="background:%s"></div>' % (" line" if i % 2 == 0 else "", colour))
    return page("bands", style, "<main>%s</main>" % "".join(rows))


def linefooter(rng):
    # Lines exactly 30 rows tall, each led by a 60x30 block of its own colour, under a dark
    # fixed footer 70 rows tall across the whole width.
    style = """body { margin: 0; background: #fff; }
               .line { height: 30px; line-height: 30px; font-size: 18px; white-space: nowrap;
                       overflow: hidden; width: 1000px; }
               .line b { display: inline-block; width: 60px; height: 30px; vertical-align: top;
                         margin-right: 12px; }
               footer { position: fixed; bottom: 0; left: 0; right: 0; height: 70px; background: #1f2630;
                        color: #fff; font-size: 17px; line-height: 70px; padding-left: 20px; }"""
    lines = []
    for i in range(count(400)):
        colour = "#%02x%02x%02x" % (40 + 9 * (i % 20), 40 + 9 * (i // 20 % 20), 200 - 60 * (i // 400))
        lines.append('<div class="line"><b style="background:%s"></b>Line %d: %s</div>' %
                     (colour, i + 1, sentence(rng, rng.randint(4, 9))))
    body = "%s<footer>Fixed footer: contact, terms and a line of links</footer>" % "".join(lines)
    return page("linefooter", style, body)


def ledger(rng):
    # A zebra table of five short columns across the whole width (the page is as wide as the
    # window, so the full-page screenshot lays it out alike): every row has text, and the
    # stripes repeat every two rows.
    style = """body { margin: 0; padding: 20px; font-family: 'DejaVu Sans', sans-serif; font-size: 15px;
                      line-height: normal; background: #fff; color: #222; }
               table { border-collapse: collapse; width: 100%; }
               th { background: #2b3a4a; color: #fff; text-align: left; padding: 6px 10px; }
               td { padding: 6px 10px; border-bottom: 1px solid #dde3ea; }
               tr:nth-child(even) td { background: #f0f4f8; }"""
    states = ("open", "paid", "late", "held", "closed")
    rows = []
    for i in range(count(350)):
        rows.append("<tr><td>%d</td><td>%s %s</td><td>%05d</td><td>%s</td><td>2026-%02d-%02d</td></tr>" %
                    (i + 1, rng.choice(WORDS), rng.choice(WORDS), rng.randint(0, 99999), rng.choice(states),
                     rng.randint(1, 12), rng.randint(1, 28)))
    head = "<tr><th>No.</th><th>Item</th><th>Amount</th><th>State</th><th>Date</th></tr>"
    body = "<h1>Ledger of the month</h1><table>%s%s</table>" % (head, "".join(rows))
    return page("ledger", style, body)


def striped(rng):
    # A zebra table with 1-pixel grey cell borders and a dark header row, under a heading and
    # above a closing line of text: rows 50 pixels tall, so that a five-click step (200 rows) is
    # two row pairs and the rows' padding and column borders at a window's lower edge look the
    # same after every step.
    style = """body { margin: 8px; font-family: 'DejaVu Sans', sans-serif; font-size: 16px;
                      line-height: normal; background: #fff; color: #222; }
               table { border-collapse: collapse; width: 100%; }
               th, td { border: 1px solid #c8ccd2; padding: 8px 12px; text-align: left; line-height: 33px; }
               th { background: #2b3440; color: #fff; }
               tr:nth-child(even) td { background: #eef2f6; }"""
    rows = []
    for i in range(count(300)):
        rows.append("<tr><td>%d</td><td>%s</td><td>%s %s</td><td>%d.%02d</td></tr>" %
                    (i + 1, rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), rng.randint(0, 9999),
                     rng.randint(0, 99)))
    head = "<tr><th>No.</th><th>Name</th><th>Notes</th><th>Amount</th></tr>"
    body = "<h2>Striped table</h2><table>%s%s</table><p>%s</p>" % (head, "".join(rows), sentence(rng, 12))
    return page("striped", style, body)


def longtext(rng):
    return page("longtext", "", "<main>%s</main>" % text_body(rng, count(22), True))


def main():
    # Content is laid out at a fixed width, so the headed window (beside its scroll bar) and
    # the headless full-page screenshot wrap every line alike.
    folder = Path(sys.argv[1])
    if len(sys.argv) > 2:
        LENGTH[0] = float(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in (("sticky", sticky), ("footer", footer), ("zebra", zebra), ("longtext", longtext),
                       ("bands", bands), ("linefooter", linefooter), ("ledger", ledger),
                       ("striped", striped)):
        (folder / (name + ".html")).write_text(make(random.Random(name)))


if __name__ == "__main__":
    main()
