#!/usr/bin/python3
"""Compares two backup folders of the same company made at different times
(on Linux and on Windows): every file must be the same bytes once the run's
time stamps are taken out of names and contents. The service's signed
download addresses (in the attachment records) carry the time they were
signed; their signature parts are left out. The manifests are compared
without the checksums (the pages they cover are compared here) and without
the sizes of those signed pages."""
import difflib, json, os, re, sys

STAMP = re.compile(r'\d{4}-\d{2}-\d{2}-\d{6}')
TIME = re.compile(r'\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:?\d{2})?')
SIGNED = re.compile(r'(X-Amz-(?:Date|Signature|Credential)=)[^&"<\s]*')


def files(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found[STAMP.sub('STAMP', os.path.relpath(path, root))] = path
    return found


def scrub(name, data):
    if 'Manifest' in name and name.endswith('.json'):
        manifest = json.loads(data)

        def walk(value):
            if isinstance(value, dict):
                signed = 'Attachable' in str(value.get('name', value.get('file', '')))
                # A page's checksum covers the service's time stamps in it:
                # the pages themselves are compared without them.
                # The count of metered reads is the service's, per run.
                return {k: ('SCRUBBED' if k in ('sha256', 'dataReads') or (signed and k == 'size') else walk(v))
                        for k, v in value.items()}
            if isinstance(value, list):
                return [walk(v) for v in value]
            if isinstance(value, str):
                return TIME.sub('TIME', STAMP.sub('STAMP', value))
            return value
        return json.dumps(walk(manifest), indent=1, sort_keys=True).encode()
    text = TIME.sub('TIME', STAMP.sub('STAMP', data.decode('utf-8', 'surrogateescape')))
    if 'Attachable' in name:
        text = SIGNED.sub(r'\1SIGNED', text)
    return text.encode('utf-8', 'surrogateescape')


def main(first, second):
    a, b = files(first), files(second)
    problems = [f'only in {first}: {n}' for n in sorted(a.keys() - b.keys())]
    problems += [f'only in {second}: {n}' for n in sorted(b.keys() - a.keys())]
    for name in sorted(a.keys() & b.keys()):
        with open(a[name], 'rb') as f1, open(b[name], 'rb') as f2:
            one, two = f1.read(), f2.read()
        if one != two and scrub(name, one) != scrub(name, two):
            problems.append(f'differs: {name}')
            lines = difflib.unified_diff(scrub(name, one).decode(errors='replace').splitlines(),
                                         scrub(name, two).decode(errors='replace').splitlines(), lineterm='', n=1)
            print('\n'.join(list(lines)[2:14]), file=sys.stderr)
    for p in problems[:20]:
        print(p, file=sys.stderr)
    print(f'{len(a)} files compared, {len(problems)} differences')
    return 1 if problems or not a else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
