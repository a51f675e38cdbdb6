"""The object that calls.py calls into."""


class Counter:
    def __init__(self):
        self.total = 0

    def reset_total(self):
        self.total = 0
        return 0

    def add(self, n):
        self.total = (self.total + n) & 0xffffff
        return self.total
