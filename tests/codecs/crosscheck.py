"""Independent codecs for the cross-check test.

For every case.N.bin in the folder given, decodes our encodings (case.N.ours.*) with
Python's decoders into case.N.dec.*, and writes Python's own encodings of the data into
case.N.py.* for our decoders to read back.
"""
import base64
import binascii
import pathlib
import quopri
import sys
import urllib.parse


def main(folder):
    folder = pathlib.Path(folder)
    cases = sorted(folder.glob("case.*.bin"))
    if not cases:
        print("crosscheck: no cases in", folder, file=sys.stderr)
        return 1
    for case in cases:
        stem = case.name[: -len(".bin")]
        data = case.read_bytes()

        def ours(kind):
            return (folder / f"{stem}.ours.{kind}").read_bytes()

        def put(kind, value):
            (folder / f"{stem}.{kind}").write_bytes(value)

        # Python's decoders on our encodings.
        put("dec.b64", base64.b64decode(ours("b64")))  # skips the CR LF breaks
        put("dec.b64strict", base64.b64decode(ours("b64flat"), validate=True))
        put("dec.qp", binascii.a2b_qp(ours("qp")))
        put("dec.quopri", quopri.decodestring(ours("qp")))
        put("dec.url", urllib.parse.unquote_to_bytes(ours("url").decode("ascii")))

        # Python's encodings for our decoders.
        put("py.b64lines", base64.encodebytes(data))
        put("py.b64flat", base64.b64encode(data))
        put("py.qpbinary", binascii.b2a_qp(data, quotetabs=False, istext=False))
        put("py.qptabs", binascii.b2a_qp(data, quotetabs=True, istext=False))
        put("py.url", urllib.parse.quote_from_bytes(data, safe="").encode("ascii"))
    print("crosscheck:", len(cases), "cases")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
