#!/usr/bin/python3
"""Writes a KeePass database with pykeepass for the reader's tests.

Usage: kdbx_write_pykeepass.py PATH PASSWORD CIPHER KDF [KEYFILE]
CIPHER is aes256 or chacha20; KDF is argon2d, argon2id or aeskdf. PASSWORD "-" means none.
The content is fixed; TestKdbx knows it."""
import os
import sys
import uuid

from construct import Container
from pykeepass import create_database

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


def main():
    path, password, cipher, kdf = sys.argv[1:5]
    keyfile = sys.argv[5] if len(sys.argv) > 5 else None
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


main()
