"""Every Korean text of the program has its English form, and the checker
that says so finds what it must."""
import os
import shutil
import tempfile
import textwrap
import unittest

import translations

SOURCE = os.environ.get("PAVLON_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

TS_HEAD = '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="en" sourcelanguage="ko">\n'


def ts(messages):
    body = ""
    for context, source, english, kind in messages:
        attr = ' type="%s"' % kind if kind else ""
        body += ("<context><name>%s</name><message><source>%s</source><translation%s>%s</translation>"
                 "</message></context>\n" % (context, source, attr, english))
    return TS_HEAD + body + "</TS>\n"


class EnglishFormsTest(unittest.TestCase):
    def test_every_korean_text_of_the_program_has_its_english_form(self):
        errors, stale = translations.problems(SOURCE)
        if stale:
            print("translation entries no source uses any more (lupdate -no-obsolete drops them):")
            for context, source in stale:
                print('  %s: "%s"' % (context, source))
        self.assertEqual(errors, [], "\n" + "\n".join(errors))


class CheckerTest(unittest.TestCase):
    """The checker on a small tree: each kind of fault is named at its line."""

    def tree(self, code, messages):
        root = tempfile.mkdtemp(prefix="pavlon-i18n-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "app"))
        os.makedirs(os.path.join(root, "translations"))
        os.makedirs(os.path.join(root, "tests"))
        with open(os.path.join(root, "app", "Form.cpp"), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(code))
        with open(os.path.join(root, "tests", "test_form.cpp"), "w", encoding="utf-8") as f:
            f.write('EXPECT_EQ(text, "시험에서만");\n')  # tests are not the program
        with open(os.path.join(root, "translations", "pavlon_en.ts"), "w", encoding="utf-8") as f:
            f.write(ts(messages))
        return root

    def test_faults_are_named_with_file_and_line(self):
        code = '''\
            // 주석은 텍스트가 아니다
            QString a = QCoreApplication::translate("Form", "저장");
            QString b = QStringLiteral("취소");
            QFont f(QStringLiteral("굴림"));  // i18n: not a text
            QString c = QCoreApplication::translate("Form", "없음");
            QString d = QCoreApplication::translate("Form", "미완");
            QString e = QCoreApplication::translate("Form", "%1 번 %2").arg(1, 2);
            static const char* t[] = {QT_TRANSLATE_NOOP("Form", "표" "안")};
            QString g = QCoreApplication::translate("Other", "저장");
            QString h = QCoreApplication::translate("Form", "따옴표 \\"x\\"");
        '''
        messages = [
            ("Form", "저장", "Save", None),
            ("Form", "미완", "", "unfinished"),
            ("Form", "%1 번 %2", "No. %1", None),
            ("Form", "표안", "Table", None),
            ("Other", "저장", "저장", None),
            ("Form", 'Quote "x"', "x", None),
            ("Form", '따옴표 "x"', 'Quote "x"', None),
            ("Form", "옛것", "Old", None),
        ]
        errors, stale = translations.problems(self.tree(code, messages))
        expected = [
            ('app/Form.cpp:3: "취소"', "untranslated"),
            ('app/Form.cpp:5: "없음"', "has no English form"),
            ('app/Form.cpp:6: "미완"', "unfinished"),
            ('app/Form.cpp:7: "%1 번 %2"', "placeholders"),
            ('app/Form.cpp:9: "저장"', "still Korean"),
        ]
        self.assertEqual(len(errors), len(expected), "\n".join(errors))
        for error, (start, words) in zip(errors, expected):
            self.assertTrue(error.startswith(start), error)
            self.assertIn(words, error)
        self.assertEqual(stale, [("Form", "옛것")])

    def test_a_missing_translation_file_fails_every_text(self):
        root = self.tree('QString a = QCoreApplication::translate("Form", "저장");\n', [])
        os.remove(os.path.join(root, "translations", "pavlon_en.ts"))
        errors, _ = translations.problems(root)
        self.assertEqual(len(errors), 1)
        self.assertIn("has no English form", errors[0])


if __name__ == "__main__":
    unittest.main()
