"""The include check (scripts/check-includes) on a small tree whose faults are known, and on the
real tree."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-includes")


def run(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)


class CheckIncludesTest(unittest.TestCase):
    def test_fixture_reports_each_include_against_the_table(self):
        result = run(os.path.join(HERE, "fixture"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            # An upward include: base links nothing of ours.
            'src/base/base.cpp:3: tarnix_base includes "view/view.h" of tarnix_view, '
            "which its row in docs/architecture.md does not link",
            # A folder split into layers: every file in a layer, and no include of a layer above.
            "src/kit/loose.h: no row of the layers table has this file's folder",
            'src/kit/low/low.h:2: src/kit/low includes "kit/high/high.h" of src/kit/high, '
            "which its row in docs/architecture.md does not name",
            # The nested target's folder belongs to it, not to the folder around it.
            'src/model/model.cpp:3: tarnix_model includes "model/bridge/adapter.h" of tarnix_model_bridge, '
            "which its row in docs/architecture.md does not link",
            # A folder of src/ that no row covers: its files, and the includes of them.
            "src/stray/stray.h: no row of the targets table has this file's folder",
            'src/view/view.cpp:3: "stray/stray.h": no row of the targets table has this folder',
        ])
        # view reaches base through model's row; "zlib/..." names no folder of src/.

    def test_a_tree_without_the_doc_is_an_error_not_a_pass(self):
        result = run(os.path.join(HERE))
        self.assertEqual(result.returncode, 2)
        self.assertIn("check-includes:", result.stderr)

    def test_two_rows_for_one_folder_are_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(os.path.join(HERE, "fixture"), root, dirs_exist_ok=True)
            doc = os.path.join(root, "docs", "architecture.md")
            with open(doc, encoding="utf-8") as f:
                text = f.read()
            with open(doc, "w", encoding="utf-8") as f:
                f.write(text.replace("|---|---|---|---|\n",
                                     "|---|---|---|---|\n| `tarnix_base_part` | `src/base` | part | |\n", 1))
            result = run(root)
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn("src/base", result.stderr)

    def test_the_tree_keeps_its_layering(self):
        result = run(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
