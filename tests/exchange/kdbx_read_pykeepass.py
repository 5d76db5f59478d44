#!/usr/bin/python3
"""Reads a KeePass database with pykeepass and prints it as JSON, for the writer's tests.

Usage: kdbx_read_pykeepass.py PATH PASSWORD [KEYFILE]   (PASSWORD "-" means none)"""
import json
import sys
import uuid

from pykeepass import PyKeePass

# By the KDF's UUID in the header: pykeepass names no KDF of a 4.1 database.
KDFS = {
    uuid.UUID('c9d9f39a-628a-4460-bf74-0d08c18a4fea').bytes: 'aeskdf',
    uuid.UUID('ef636ddf-8c29-444b-91f7-a9a403e30a0c').bytes: 'argon2d',
    uuid.UUID('9e298b19-56db-4773-b23d-fc3ec6f0a1e6').bytes: 'argon2id',
}


def kdf_of(kp):
    if kp.version[0] == 3:
        return 'aeskdf'
    return KDFS.get(kp.kdbx.header.value.dynamic_header.kdf_parameters.data.dict['$UUID'].value)


def main():
    path, password = sys.argv[1:3]
    keyfile = sys.argv[3] if len(sys.argv) > 3 else None
    kp = PyKeePass(path, password=None if password == '-' else password, keyfile=keyfile)
    entries = []
    for entry in kp.entries:
        entries.append({
            'title': entry.title or '',
            'username': entry.username or '',
            'password': entry.password or '',
            'url': entry.url or '',
            'notes': entry.notes or '',
            'otp': entry.otp or '',
            'group': '/'.join(entry.group.path) if entry.group.path else '',
            'custom': entry.custom_properties,
        })
    print(json.dumps({
        'version': list(kp.version),
        'cipher': kp.encryption_algorithm,
        'kdf': kdf_of(kp),
        'groups': sorted('/'.join(g.path) for g in kp.groups if g.path),
        'entries': entries,
    }))


main()
