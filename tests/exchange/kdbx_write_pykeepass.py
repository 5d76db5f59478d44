#!/usr/bin/python3
"""Writes a KeePass database with pykeepass for the reader's tests.

Usage: kdbx_write_pykeepass.py PATH PASSWORD CIPHER KDF [KEYFILE]
CIPHER is aes256 or chacha20; KDF is argon2d, argon2id or aeskdf for format 4.0, or kdbx3 for format 3.1
(AES-KDF, started by keepassxc-cli: pykeepass writes 3.1 only over a database of that format). PASSWORD "-"
means none.
The content is fixed; TestKdbx knows it."""
import base64
import hashlib
import os
import subprocess
import sys
import uuid

from construct import Container
from pykeepass import PyKeePass, create_database

AES_KDF = uuid.UUID('c9d9f39a-628a-4460-bf74-0d08c18a4fea').bytes
ARGON2ID = uuid.UUID('9e298b19-56db-4773-b23d-fc3ec6f0a1e6').bytes


def cheap_header(kp, cipher, kdf):
    header = kp.kdbx.header
    fields = header.value.dynamic_header
    fields.cipher_id.data = cipher
    if cipher == 'chacha20':
        fields.encryption_iv.data = os.urandom(12)
    params = fields.kdf_parameters.data.dict
    if kdf == 'aeskdf':
        params.clear()
        params['$UUID'] = Container(type=0x42, key='$UUID', value=AES_KDF, next_byte=0x05)
        params['R'] = Container(type=0x05, key='R', value=1000, next_byte=0x42)
        params['S'] = Container(type=0x42, key='S', value=os.urandom(32), next_byte=0x00)
    else:
        if kdf == 'argon2id':
            params['$UUID'].value = ARGON2ID
        params['I'].value = 2
        params['M'].value = 1024 * 1024
    # The header is rebuilt from its fields only once its stored bytes are gone.
    del header['data']


def format3_database(path, password):
    subprocess.run(['keepassxc-cli', 'db-create', '-q', '-p', '-t', '100', path],
                   input=f'{password}\n{password}\n', text=True, check=True)
    kp = PyKeePass(path, password=password)
    kp.kdbx.header.value.dynamic_header.transform_rounds.data = 1000
    del kp.kdbx.header['data']
    return kp


def main():
    path, password, cipher, kdf = sys.argv[1:5]
    keyfile = sys.argv[5] if len(sys.argv) > 5 else None
    if kdf == 'kdbx3':
        kp = format3_database(path, password)
    else:
        kp = create_database(path, password=None if password == '-' else password, keyfile=keyfile)
        cheap_header(kp, cipher, kdf)
    root = kp.root_group

    kp.add_entry(root, 'In root', 'rootuser', 'rootpw')

    work = kp.add_group(root, 'Work')
    mail = kp.add_entry(work, 'Mail', 'alice', 'old password', url='https://mail.example',
                        notes='line one\nline two')
    mail.save_history()
    mail.password = 's3cret ü'
    mail.otp = 'otpauth://totp/Mail:alice?secret=JBSWY3DPEHPK3PXP&issuer=Mail'
    mail.set_custom_property('PIN', '1234')
    mail.set_custom_property('Recovery', 'abc def')
    binary = kp.add_binary(b'%PDF-1.4 tiny')
    mail.add_attachment(binary, 'scan.pdf')

    deep = kp.add_group(work, 'Deep')
    kp.add_entry(deep, 'Nested', 'nuser', 'npw')

    home = kp.add_group(root, 'Home')
    legacy = kp.add_entry(home, 'Legacy TOTP', 'lu', 'lp')
    legacy.set_custom_property('TOTP Seed', 'GEZD GNBV GY3T QOJQ')
    legacy.set_custom_property('TOTP Settings', '30;6')
    timeotp = kp.add_entry(home, 'KeePass TOTP', 'ku', 'kp')
    timeotp.set_custom_property('TimeOtp-Secret-Base32', 'MFRGGZDFMZTWQ2LK')
    long_notes = kp.add_entry(home, 'Long notes', 'x', 'y', notes='n' * 19990)
    long_notes.set_custom_property('Extra', 'does not fit')

    gone = kp.add_entry(home, 'Gone', 'g', 'g')
    kp.trash_entry(gone)
    kp.save()
    if kdf == 'kdbx3':
        # The XML repeats a hash of the header, which pykeepass takes from the header it read, before the
        # cheaper rounds: put the written header's hash there.
        kp = PyKeePass(path, password=password)
        digest = hashlib.sha256(kp.kdbx.header.data).digest()
        kp.tree.find('Meta/HeaderHash').text = base64.b64encode(digest).decode()
        kp.save()


main()
