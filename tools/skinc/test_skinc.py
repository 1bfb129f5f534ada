"""Descriptions the skin compiler must refuse, and the bytes of a small skin."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skinc  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app', 'skin', 'tests')


class Refused(unittest.TestCase):
    def test_bad_descriptions_name_their_line(self):
        cases = [
            ('values 1', 'outside a panel'),
            ('panel 1\n  frobnicate 2', 'unknown statement'),
            ('panel 40000', 'out of range'),
            ('panel 1\n  values 1 x', 'not a number'),
            ('panel 1\n  values 4294967296', 'out of range'),
            ('panel 1\n  bitmap 0 missing.bmp', 'not found'),
            ('panel 1\n  bitmap 0 roundtrip.bmp 2 2 4 4', 'outside'),
            ('panel 1\n  rows 0 roundtrip.bmp 3', 'equal rows'),
            ('panel 1\n  rows 126 roundtrip.bmp 4', 'past 127'),
            ('panel 1\n  region 200 rect 0 0 1 1', 'out of range'),
            ('panel 1\n  region 0 rect 0 0 1', 'region takes'),
            ('panel 1\n  raw 2 0g', 'hex'),
        ]
        for text, message in cases:
            with self.assertRaises(skinc.SkinError, msg=text) as e:
                skinc.compile_skin(text, [FIXTURES])
            self.assertIn(message, str(e.exception), text)

    def test_not_a_picture(self):
        with self.assertRaises(skinc.SkinError):
            skinc.read_bmp(b'BM' + b'\0' * 60)


class Bytes(unittest.TestCase):
    def test_layout(self):
        data = skinc.compile_skin('panel 3\n  values 7 8\n  raw 5 abcd\npanel -1\n', [FIXTURES])
        expect = b'CTIF' + struct.pack('<h', 2)
        expect += struct.pack('<hh', 3, 2)
        expect += struct.pack('<IBB', 10, 3, 2) + struct.pack('<II', 7, 8)
        expect += struct.pack('<IB', 3, 5) + b'\xab\xcd'
        expect += struct.pack('<hh', -1, 0)
        self.assertEqual(data, expect)


if __name__ == '__main__':
    unittest.main()
