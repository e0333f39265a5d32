import os
import time

from gridharness import GridSessionTest, ROW_HEIGHT
from harness import read_text, wait_for
from pavlondata import write_store


class GridTest(GridSessionTest):
    def test_double_click_pastes_into_the_program_that_had_the_focus(self):
        self.start()
        self.capture("alpha")
        self.capture("bravo")
        p, target, out = self.paste_target()
        wid = self.show_main()
        top = self.first_row_top(wid, 1)
        t0 = time.monotonic()
        self.click_cell(wid, top, 0, 1, repeat=2)
        wait_for(lambda: read_text(out) == "alpha", 10, "the paste in the target")
        print("double click to paste: %.0f ms" % ((time.monotonic() - t0) * 1000))
        self.assertFalse(self.main_visible(), "the window hands the focus back by hiding")
        self.assertEqual(len(self.elements()), 2, "a paste from the grid adds no clip")

    def test_enter_pastes_the_selected_clip(self):
        self.start()
        self.capture("charlie")
        p, target, out = self.paste_target()
        self.show_main()
        self.s.key("Return")
        wait_for(lambda: read_text(out) == "charlie", 10, "the paste in the target")

    def test_escape_hides_the_window_and_keeps_the_clips(self):
        self.start()
        self.capture("delta")
        before = self.elements()
        self.show_main()
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        self.assertEqual(self.elements(), before)
        self.assertIsNone(self.pavlon.poll())

    def test_delete_removes_the_selected_rows_their_files_and_elements(self):
        self.start()
        clips = [self.capture(t) for t in ("echo", "foxtrot", "golf")]
        for c in clips:
            self.assertTrue(os.path.exists(c["FileName"]))
        wid = self.show_main()
        top = self.first_row_top(wid, 2)
        # Select the first and the last row, then Delete.
        self.click_cell(wid, top, 0, 0)
        self.click_cell(wid, top, 2, 0, modifiers="ctrl")
        self.s.key("Delete")
        left = self.wait_elements("two rows deleted", lambda e: len(e) == 1)
        self.assertEqual(left[0]["Content"], "foxtrot")
        self.assertFalse(os.path.exists(clips[0]["FileName"]))
        self.assertFalse(os.path.exists(clips[2]["FileName"]))
        self.assertTrue(os.path.exists(clips[1]["FileName"]))
        # The remaining clip is row 1 now; delete it too.
        self.click_cell(wid, top, 0, 0)
        self.s.key("Delete")
        self.wait_elements("no rows left", lambda e: e == [])
        self.assertFalse(os.path.exists(clips[1]["FileName"]))

    def test_a_bitmap_clip_shows_its_thumbnail(self):
        self.start()
        # Arm a capture where nothing is selected, then let another program copy a picture.
        self.targets += 1
        p, wid = self.s.start_target(title="empty-source", text="", select=False)
        self.s.key(self.copy_key)
        png = os.path.join(self.s.root, "red.png")
        self.s.run(["convert", "-size", "60x20", "xc:rgb(200,30,30)", png])
        with open(png, "rb") as f:
            self.s.clipboard_set(f.read(), target="image/png")
        clip = self.wait_elements("the bitmap clip", lambda e: len(e) == 1 and e[0]["Type"] == "1")[0]
        # The thumbnail is made once the clip is stored.
        wait_for(lambda: os.path.exists(clip["FileName"] + ".bmp"), 5, "the thumbnail file")
        wid = self.show_main()
        # The pixels are read from a picture taken once the selected row is drawn.
        band = wait_for(lambda: self.selected_band(wid), 5, "the selected bitmap row")
        shot = self.s.screenshot("grid-bitmap-thumbnail.png")
        window = self.grab(wid, "window.png")
        self.assertGreater(band[1] - band[0] + 1, ROW_HEIGHT - 4, shot)
        # The selected thumbnail is the picture mixed half and half with the selection colour.
        x = self.column_x(wid, 1)
        y = (band[0] + band[1]) // 2
        highlight = self.pixel(window, 6, y)
        mixed = tuple((127 * h + 128 * c) // 255 for h, c in zip(highlight, (200, 30, 30)))
        row = [self.pixel(window, xx, y) for xx in range(x - 40, x + 41, 4)]
        self.assertTrue(any(all(abs(a - b) <= 3 for a, b in zip(px, mixed)) for px in row),
                        "no tinted thumbnail pixel near the cell's centre: %s (see %s)" % (row, shot))
        # Deleting it takes the content file and the thumbnail file with it.
        self.s.key("Delete")
        self.wait_elements("the bitmap clip deleted", lambda e: e == [])
        self.assertFalse(os.path.exists(clip["FileName"]))
        self.assertFalse(os.path.exists(clip["FileName"] + ".bmp"))

    def test_select_all_delete_asks_and_ctrl_z_brings_every_clip_back_byte_for_byte(self):
        texts = ["clip %03d" % n for n in range(120)] + ["세 번째 클립"]
        write_store(self.s.data_folder, [{"name": "%032X1" % i, "text": t, "shortcuts": [0, 0, 0x4000 | 0x8000 | ord("7")] if i == 5 else [0, 0, 0]}
                                         for i, t in enumerate(texts)])
        self.start()
        before = self.elements()
        files = {}
        for e in before:
            with open(e["FileName"], "rb") as f:
                files[e["FileName"]] = f.read()
        wid = self.show_main()
        self.s.key("ctrl+a", "Delete")
        box = self.s.wait_window("^확인$", 10)
        # No (the default) keeps everything.
        self.s.focus(box)
        self.s.key("Return")
        wait_for(lambda: not self.s.windows("^확인$"), 10, "the question to close")
        self.assertEqual(self.elements(), before)
        self.s.focus(wid)
        self.s.key("ctrl+a", "Delete")
        box = self.s.wait_window("^확인$", 10)
        self.s.focus(box)
        self.s.key("alt+y")
        self.wait_elements("every clip deleted", lambda e: e == [])
        for path in files:
            self.assertFalse(os.path.exists(path), path)
        self.s.focus(wid)
        self.s.key("ctrl+z")
        back = self.wait_elements("every clip back", lambda e: len(e) == len(before))
        self.assertEqual(back, before)
        for path, data in files.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, path)
        # The clip's shortcut works again: it pastes elsewhere.
        self.s.key("Escape")
        wait_for(lambda: not self.main_visible(), 5, "the window to hide")
        p, target, out = self.paste_target()
        self.s.key("ctrl+alt+7")
        wait_for(lambda: read_text(out) == texts[5], 10, "clip 6 pasted by its shortcut")
        # Once Pavlon ends, nothing waits aside any more.
        self.assertEqual(self.s.stop(self.pavlon), 0)
        self.assertFalse(os.path.exists(os.path.join(self.s.data_folder, ".deleted")))

    def test_a_thumbnail_lost_with_the_last_run_is_made_again_at_start(self):
        # A PNG is kept as it is and read in place; a large BMP alone is kept
        # compressed and is read out of its frame.
        cases = [("image/png", "png", "80x30", b"\x01"), ("image/bmp", "bmp", "400x300", b"\x02")]
        self.start()
        for n, (target, kind, size, start) in enumerate(cases, 1):
            with self.subTest(target):
                # The copy key with nothing selected; the picture then comes from xclip.
                p, _ = self.s.start_target(title="empty-source-%d" % n, text="", select=False)
                self.s.key(self.copy_key)
                picture = os.path.join(self.s.root, "blue%d.%s" % (n, kind))
                out = ("BMP3:" if kind == "bmp" else "") + picture
                self.s.run(["convert", "-size", size, "xc:rgb(30,30,%d)" % (100 + 50 * n), out])
                known = {e["FileName"] for e in self.elements()}
                with open(picture, "rb") as f:
                    self.s.clipboard_set(f.read(), target=target)

                def new_pictures(elements):
                    return [c for c in elements if c["Type"] == "1" and c["FileName"] not in known]
                clip = new_pictures(self.wait_elements("the bitmap clip", new_pictures))[0]
                with open(clip["FileName"], "rb") as f:
                    self.assertEqual(f.read(1), start, "how the content file keeps the picture")
                thumbnail = clip["FileName"] + ".bmp"
                wait_for(lambda: os.path.exists(thumbnail), 5, "the thumbnail file")
                with open(thumbnail, "rb") as f:
                    made = f.read()
                # The run ends before the thumbnail reached the disk.
                self.assertEqual(self.s.stop(self.pavlon), 0)
                os.remove(thumbnail)
                self.start()
                wait_for(lambda: os.path.exists(thumbnail), 10, "the thumbnail made again at start")
                with open(thumbnail, "rb") as f:
                    self.assertEqual(f.read(), made)
                self.s.stop(p)
